import { useState } from 'react';

interface SkinHeadProps {
  skinUrl?: string | null;
  name?: string | null;
  size?: number;
  className?: string;
}

export function headInitial(name?: string | null): string {
  return name ? Array.from(name)[0].toUpperCase() : '?';
}

/**
 * An account's head cut from its skin texture: the face (texels from 8,8) under the hat layer
 * (texels from 40,8). Without a texture, or once an image failed, the name's initial.
 */
export function SkinHead({ skinUrl, name, size = 58, className }: SkinHeadProps) {
  const [failed, setFailed] = useState(false);
  const label = `Tête de ${name ?? ''}`;
  const extra = className ? ` ${className}` : '';
  const box = { width: size, height: size };

  if (!skinUrl || failed) {
    return (
      <div className={`skin-head skin-head-fallback${extra}`} style={box} role="img" aria-label={label}>
        {headInitial(name)}
      </div>
    );
  }
  const onError = () => setFailed(true);
  return (
    <div className={`skin-head${extra}`} style={box} role="img" aria-label={label}>
      <img className="skin-head-layer skin-head-face" src={skinUrl} alt="" draggable={false} onError={onError} />
      <img className="skin-head-layer skin-head-hat" src={skinUrl} alt="" draggable={false} onError={onError} />
    </div>
  );
}
