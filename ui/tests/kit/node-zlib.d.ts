// The few functions of Node's zlib that the page tests use to make and read whole PNGs (the page's
// own types know no Node).
declare module 'node:zlib' {
  export function crc32(data: Uint8Array): number;
  export function deflateSync(data: Uint8Array): Uint8Array;
  export function inflateSync(data: Uint8Array): Uint8Array;
}
