// Real JPEG and WEBP pictures (16×16, from CPython's image test data), and ways to cut them.

export const JPEG_BYTES = base64Bytes(
  '/9j/4AAQSkZJRgABAQEAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/wAARCAAQABADASIAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAABwQF/8QAJBAAAQQBBAICAwAAAAAAAAAAAQIDBAYFBwgSExEiABQJMTL/xAAVAQEBAAAAAAAAAAAAAAAAAAAABv/EACMRAAECBQMFAAAAAAAAAAAAAAECEQMEBQYhABIxFRZhgeH/2gAMAwEAAhEDEQA/ABSm0mobc8HmExLUlRzzEWPkJWW+ulrsaUVAseUgslSlH9LKuPryIKuWPZdskzXmm3fX5m2nF4GlVxx/HOpx4ks51+MiU/Iaad7UcUo4tILoS4kqcWkezS0hO/HvuRp0rO6hWnWO1UisZVuFi4GFeyEpmGepa5S5SWVPuciFKRFLgSrwetnyPIB+Vb4N9mKhQMzo5po9XLdDs9d6ZVix2VEhiL9kuNPxw2gEKcDQ/rs8AuA8VAe0vdl7VOYn+27flGAUgmITjbhSmCg3BYlyeWDkMolvw4KOp1KM6iCNvngZHwetf//Z',
);

export const WEBP_BYTES = base64Bytes(
  'UklGRqgBAABXRUJQVlA4WAoAAAAQAAAADwAADwAAQUxQSMMAAAABJ6KokSTleucYX+ffKpmImP90cY3gJjDi4Yt3MsjBEVyDKzDosHgVjnhRNcEIDAJPkqBqsFUZHNa2bUYvTsZ2PLbtd/uvKa4hov9J0f2PkPe6REkkGzolkTTzFG0Ox9PlFiD0CxS+kOGDtxoynjaCfx0pfk52CPuInrOR75lzRugygtv4zEiy90UwfSD9NheMITJWLaXWayO8XeOlWRXVnIGk2W6WdYoYMQ+KqixQNPowgt+6a1BSKbUtz+lUFAoBAAAAVlA4IL4AAACQAgCdASoQABAAAwA0JbACdDBPCIUMfAMdCCz96AD+/XSg/QKbH4r3Q3ycN/bSDK/T/zVo4u6nvclvG/SqxWOuup+XhN9BojvaW+Tv+MvxvX/hr/o/5Qns9LtmX/+qKdl/yWznhuasl7nkxvSTI4xf3Y85VSB/lU/8Ofj/b9JrA+ifvIOYZm2x1RP/dhfmsf5diuSfR7+z+r/+HR3zEo/+XM/B+vkYw73Pzx+ROaAB/ZoBSzEs3rzZe6qsAAAA',
);

export const GIF_BYTES = base64Bytes(
  'R0lGODlhEAAQAPU/AOu7GOu+IfPBGvrHGf3LG//MHOvCKv/PI//PJP/QJf/TLevFNOjHPf/TMP/UMP3VNvrTOf/XOfnVPv/YOuzORf/aQf/bRP/eS//fTv/iVf/jWP/nYvLhbvXjb/3pav/rbDJghzZmkDZnkTZpkzdoljdqljlsljpvmzpwnDtwnDxxnj1zoj50oj92pUB4pkJ7qkN8q0N9rUV/r0aAsUeBskiDtEiFtkqGukyJvEyKvEyKv0+NwVCPw1KRxv///wAAACH/C0ltYWdlTWFnaWNrB2dhbW1hPTAAIfkEBQAAPwAsAAAAABAAEAAABpvAn/C3u81iLRVpyBTmfLMXC1VqMm1RVqo0sv50thjLFDKVqszeDleTuVSn0fmXuUh+PB1N9oKP/iA/FxUPXzY0UipnIoEUhAo/hzAuXU0VEQoHP0cuIj8cHhsZGBUTCggEPzFSPx0fGxoYFhENCAUCQispP6+xpacFBVawGAwLBgEAAF6xsw0Jwl4/shEOCT6p0j8QzwUD2uBDQQA7',
);

function base64Bytes(text: string): Uint8Array<ArrayBuffer> {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

/** A data URL of the bytes under any declared media type. */
export const dataUrlAs = (type: string, bytes: Uint8Array) => `data:${type};base64,${btoa(String.fromCharCode(...bytes))}`;

const joined = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  parts.reduce((at, part) => (out.set(part, at), at + part.length), 0);
  return out;
};

/** The JPEG with its frame header (FF C0) announcing `width` × `height`. */
export function jpegSized(width: number, height: number): Uint8Array<ArrayBuffer> {
  const out = JPEG_BYTES.slice();
  const at = out.findIndex((b, i) => b === 0xff && out[i + 1] === 0xc0);
  new DataView(out.buffer).setUint16(at + 5, height);
  new DataView(out.buffer).setUint16(at + 7, width);
  return out;
}

/** One directory entry: tag, type, count and a short value. */
export type TiffEntry = [number, number, number, number];
export const ORIENTATION_ENTRY = (orientation: number): TiffEntry => [0x0112, 3, 1, orientation];

/**
 * A TIFF block whose first directory, at `directory`, holds `entries`; `count` says how many it
 * announces and `pointsTo` where the header says it is (by default the truth).
 */
export function tiffBlock(
  entries: TiffEntry[],
  {
    bigEndian = false,
    directory = 8,
    count = entries.length,
    pointsTo = directory,
  }: { bigEndian?: boolean; directory?: number; count?: number; pointsTo?: number } = {},
): Uint8Array {
  const out = new Uint8Array(Math.max(8, directory + 2 + entries.length * 12 + 4));
  const view = new DataView(out.buffer);
  const little = !bigEndian;
  out.set(bigEndian ? [0x4d, 0x4d] : [0x49, 0x49]);
  view.setUint16(2, 42, little);
  view.setUint32(4, pointsTo, little);
  if (directory + 2 > out.length) return out;
  view.setUint16(directory, count, little);
  entries.forEach(([tag, type, n, value], i) => {
    const at = directory + 2 + i * 12;
    view.setUint16(at, tag, little);
    view.setUint16(at + 2, type, little);
    view.setUint32(at + 4, n, little);
    view.setUint16(at + 8, value, little);
  });
  return out;
}

/** An Exif APP1 body: "Exif", a zero, a fill byte, the TIFF block. */
export const exifBody = (tiff: Uint8Array) => joined(new TextEncoder().encode('Exif\0\0'), tiff);

/**
 * The JPEG's bytes with a segment of `marker` (APP1 by default) holding `body` at byte `at` (by
 * default right after its start).
 */
export function withSegment(jpeg: Uint8Array, body: Uint8Array, marker = 0xe1, at = 2): Uint8Array<ArrayBuffer> {
  const length = body.length + 2;
  return joined(jpeg.subarray(0, at), new Uint8Array([0xff, marker, length >> 8, length & 0xff]), body, jpeg.subarray(at)) as Uint8Array<ArrayBuffer>;
}

/** A JPEG stored `width` × `height` whose Exif says `orientation`, as a phone saves a photo. */
export const orientedJpeg = (width: number, height: number, orientation: number, bigEndian = false) =>
  withSegment(jpegSized(width, height), exifBody(tiffBlock([ORIENTATION_ENTRY(orientation)], { bigEndian })));
