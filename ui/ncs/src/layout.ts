// Where each face of the player model sits on a 64×64 skin texture, and the left-right counterpart
// of every painted pixel. A box of width w, height h and depth d at (u, v) unfolds as the game
// lays it out: top and bottom above, then right, front, left and back side by side.

export type Model = 'CLASSIC' | 'SLIM';
export type Layer = 'inner' | 'outer';
export type PartName = 'head' | 'body' | 'rightArm' | 'leftArm' | 'rightLeg' | 'leftLeg';
export type FaceName = 'top' | 'bottom' | 'right' | 'front' | 'left' | 'back';

export const SIZE = 64;

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Face {
  part: PartName;
  layer: Layer;
  name: FaceName;
  rect: Rect;
}

interface Box {
  part: PartName;
  layer: Layer;
  u: number;
  v: number;
  w: number;
  h: number;
  d: number;
}

function boxes(model: Model): Box[] {
  const arm = model === 'SLIM' ? 3 : 4;
  const box = (part: PartName, layer: Layer, u: number, v: number, w: number, h: number, d: number): Box => ({
    part,
    layer,
    u,
    v,
    w,
    h,
    d,
  });
  return [
    box('head', 'inner', 0, 0, 8, 8, 8),
    box('body', 'inner', 16, 16, 8, 12, 4),
    box('rightArm', 'inner', 40, 16, arm, 12, 4),
    box('leftArm', 'inner', 32, 48, arm, 12, 4),
    box('rightLeg', 'inner', 0, 16, 4, 12, 4),
    box('leftLeg', 'inner', 16, 48, 4, 12, 4),
    box('head', 'outer', 32, 0, 8, 8, 8),
    box('body', 'outer', 16, 32, 8, 12, 4),
    box('rightArm', 'outer', 40, 32, arm, 12, 4),
    box('leftArm', 'outer', 48, 48, arm, 12, 4),
    box('rightLeg', 'outer', 0, 32, 4, 12, 4),
    box('leftLeg', 'outer', 0, 48, 4, 12, 4),
  ];
}

function facesOf({ part, layer, u, v, w, h, d }: Box): Face[] {
  const face = (name: FaceName, x: number, y: number, fw: number, fh: number): Face => ({
    part,
    layer,
    name,
    rect: { x, y, w: fw, h: fh },
  });
  return [
    face('top', u + d, v, w, d),
    face('bottom', u + d + w, v, w, d),
    face('right', u, v + d, d, h),
    face('front', u + d, v + d, w, h),
    face('left', u + d + w, v + d, d, h),
    face('back', u + 2 * d + w, v + d, w, h),
  ];
}

interface ModelLayout {
  faces: Face[];
  /** Index into `faces` for each texel, -1 outside every face. */
  at: Int16Array;
}

const layouts = new Map<Model, ModelLayout>();

function layout(model: Model): ModelLayout {
  const known = layouts.get(model);
  if (known) return known;
  const faces = boxes(model).flatMap(facesOf);
  const at = new Int16Array(SIZE * SIZE).fill(-1);
  faces.forEach((face, index) => {
    const { x, y, w, h } = face.rect;
    for (let j = y; j < y + h; j += 1) for (let i = x; i < x + w; i += 1) at[j * SIZE + i] = index;
  });
  const made = { faces, at };
  layouts.set(model, made);
  return made;
}

export function faces(model: Model): readonly Face[] {
  return layout(model).faces;
}

/** The face under texel (x, y), or null outside every face. */
export function faceAt(model: Model, x: number, y: number): Face | null {
  if (x < 0 || y < 0 || x >= SIZE || y >= SIZE) return null;
  const { faces: all, at } = layout(model);
  const index = at[y * SIZE + x];
  return index < 0 ? null : all[index];
}

const PARTNER: Record<PartName, PartName> = {
  head: 'head',
  body: 'body',
  rightArm: 'leftArm',
  leftArm: 'rightArm',
  rightLeg: 'leftLeg',
  leftLeg: 'rightLeg',
};

const FACE_PARTNER: Record<FaceName, FaceName> = {
  top: 'top',
  bottom: 'bottom',
  front: 'front',
  back: 'back',
  right: 'left',
  left: 'right',
};

/**
 * The texel that mirrors (x, y) across the model's middle: head and body onto themselves, right
 * limbs onto left ones; every face is flipped left-right and the two side faces swap. Null
 * outside every face.
 */
export function mirrorOf(model: Model, x: number, y: number): [number, number] | null {
  const face = faceAt(model, x, y);
  if (!face) return null;
  const target = faces(model).find(
    (f) => f.part === PARTNER[face.part] && f.layer === face.layer && f.name === FACE_PARTNER[face.name],
  );
  if (!target) return null;
  const dx = x - face.rect.x;
  const dy = y - face.rect.y;
  return [target.rect.x + face.rect.w - 1 - dx, target.rect.y + dy];
}
