// Flows of pictures a friend sent: the core reads the size their header announces before the
// window's engine decodes them, and past the launcher's bounds a short line stands in their place.
import { mkdirSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createDeflate, crc32 } from 'node:zlib';
import { test, assertEqual } from './harness.mjs';
import { skinPng } from './skins.mjs';
import { BOB, ME, keepScreenshot, openConversation, waitFor, withSocial } from './social.mjs';

// A valid RGBA PNG of black pixels: its scanlines are all zero bytes, a thousand to one in zlib.
// Kept in the temporary folder, as the 16385-pixel one takes a while to deflate. A `mark` goes
// into a text chunk, so that pictures of the same size are not the same bytes (the engine keeps
// one decoded picture per address, and a data URL is its bytes).
export async function blackPng(width, height = width, mark = '') {
  const folder = join(tmpdir(), 'pellux-bench-pictures');
  const file = join(folder, `black-${width}x${height}${mark ? `-${mark}` : ''}.png`);
  if (existsSync(file)) return readFileSync(file);
  mkdirSync(folder, { recursive: true });
  const deflate = createDeflate({ level: 9 });
  const parts = [];
  deflate.on('data', (part) => parts.push(part));
  const done = new Promise((resolve, reject) => deflate.on('end', resolve).on('error', reject));
  const chunk = Buffer.alloc(1 << 20);
  for (let left = (1 + width * 4) * height; left > 0; left -= chunk.length) {
    if (!deflate.write(left >= chunk.length ? chunk : chunk.subarray(0, left))) await new Promise((r) => deflate.once('drain', r));
  }
  deflate.end();
  await done;
  const chunkOf = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per sample
  header[9] = 6; // RGBA
  const png = Buffer.concat([
    Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'),
    chunkOf('IHDR', header),
    ...(mark ? [chunkOf('tEXt', Buffer.from(`Comment\0${mark}`, 'latin1'))] : []),
    chunkOf('IDAT', Buffer.concat(parts)),
    chunkOf('IEND', Buffer.alloc(0)),
  ]);
  writeFileSync(file, png);
  return png;
}

const TOO_LARGE = 'Image trop grande pour être affichée.';
const UNAVAILABLE = 'Image indisponible.';

// Each picture bubble of the conversation: the line in its place, or the drawn picture's size.
const pictures = (driver) =>
  driver.executeScript(`
    return [...document.querySelectorAll('.social-messages .social-msg')].flatMap((bubble) => {
      const refused = bubble.querySelector('.social-image-refused');
      if (refused) return [refused.textContent];
      if (bubble.querySelector('img.social-image-message')) return ['an <img>'];
      const canvas = bubble.querySelector('.social-image-message');
      if (!canvas) return [];
      return [canvas.getAttribute('aria-busy') === 'false' ? canvas.width + 'x' + canvas.height : 'loading'];
    });`);

// No element of the conversation points the engine at a picture's address: each came through the core.
const uploadAddresses = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('.social-messages [src]')].map((e) => e.getAttribute('src')).filter((src) => src.includes('/uploads/'))",
  );

// The window's snapshot waits for a paint, and a settled page paints nothing: a few frames of an
// invisible change keep it painting meanwhile.
async function screenshot(driver, name) {
  await driver.executeScript(`
    let frames = 0;
    const tick = () => {
      document.body.style.opacity = frames % 2 ? '0.999' : '';
      if ((frames += 1) < 300) requestAnimationFrame(tick);
      else document.body.style.opacity = '';
    };
    requestAnimationFrame(tick);`);
  await keepScreenshot(driver, name);
}

test("pictures: a friend's 16385 and 8000 pixel pictures are not decoded and a line stands in their place; a small one shows", async () => {
  const large = await Promise.all([blackPng(16385), blackPng(8000)]);
  const small = skinPng(3);
  await withSocial({ messages: ['Regarde mes captures'] }, async (driver, { fake }) => {
    for (const [i, png] of [...large, small].entries()) {
      await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: `capture-${i + 1}.png`, kind: 'image', attachmentBase64: png.toString('base64') });
    }
    await openConversation(driver, 'Bob');
    await waitFor(driver, () => pictures(driver), [TOO_LARGE, TOO_LARGE, '64x64'], "the conversation's pictures", 20000);
    assertEqual(await uploadAddresses(driver), [], 'addresses of pictures in the page');
    await screenshot(driver, 'refused-pictures.png');
  });
});

test("pictures: a friend's pictures that fail show one short line each, never the engine's broken mark; a whole one shows", async () => {
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64"/></svg>';
  const failing = [
    ['the server answers 404', { attachmentPath: '/uploads/social/expired.png' }],
    ['past 8 MiB', { attachmentBase64: Buffer.alloc(8 * 1024 * 1024 + 1).toString('base64') }],
    ['a GIF', { attachmentBase64: 'R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==' }],
    ['an SVG', { attachmentBase64: Buffer.from(svg).toString('base64') }],
    ['text named .png', { attachmentBase64: Buffer.from('bonjour').toString('base64') }],
    ['outside the upload folder', { attachmentPath: '/elsewhere/capture.png', attachmentBase64: skinPng(4).toString('base64') }],
  ];
  await withSocial({ messages: ['Mes anciennes captures'] }, async (driver, { fake }) => {
    for (const [what, attachment] of failing) {
      await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: `${what}.png`, kind: 'image', ...attachment });
    }
    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: 'entiere.png', kind: 'image', attachmentBase64: skinPng(3).toString('base64') });
    await openConversation(driver, 'Bob');
    await waitFor(driver, () => pictures(driver), [...failing.map(() => UNAVAILABLE), '64x64'], "the conversation's pictures", 20000);
    assertEqual(await uploadAddresses(driver), [], 'addresses of pictures in the page');
    await screenshot(driver, 'failing-pictures.png');
  });
});

// A photo that reads red, green, blue and yellow from its top left once upright, 400 × 300, stored
// as a phone stores it for each Exif orientation (the pixels turned the other way), as a JPEG with
// that orientation in an APP1 segment. Made by the window's own encoder; `pngExif` the same for a
// PNG with an eXIf chunk, which the engine does not read. Answers Base64 texts.
const ORIENTED_PHOTOS = `
  const [orientations, pngExif] = arguments;
  const W = 400, H = 300;
  const upright = document.createElement('canvas');
  upright.width = W;
  upright.height = H;
  const u = upright.getContext('2d');
  [['#ff0000', 0, 0], ['#00ff00', W / 2, 0], ['#0000ff', 0, H / 2], ['#ffff00', W / 2, H / 2]].forEach(([colour, x, y]) => {
    u.fillStyle = colour;
    u.fillRect(x, y, W / 2, H / 2);
  });
  // From upright to stored pixels, per orientation (the inverse of what the engine applies).
  const stored = {1: [1, 0, 0, 1, 0, 0], 2: [-1, 0, 0, 1, W, 0], 3: [-1, 0, 0, -1, W, H], 4: [1, 0, 0, -1, 0, H],
    5: [0, 1, 1, 0, 0, 0], 6: [0, -1, 1, 0, 0, W], 7: [0, -1, -1, 0, H, W], 8: [0, 1, -1, 0, H, 0]};
  const encode = (orientation, type) => {
    const c = document.createElement('canvas');
    c.width = orientation >= 5 ? H : W;
    c.height = orientation >= 5 ? W : H;
    const x = c.getContext('2d');
    x.setTransform(...stored[orientation]);
    x.drawImage(upright, 0, 0);
    const url = c.toDataURL(type, 1);
    return Uint8Array.from(atob(url.slice(url.indexOf(',') + 1)), (ch) => ch.charCodeAt(0));
  };
  const joined = (...parts) => {
    const out = new Uint8Array(parts.reduce((sum, p) => sum + p.length, 0));
    parts.reduce((at, p) => (out.set(p, at), at + p.length), 0);
    return out;
  };
  // A TIFF block whose one directory entry is the orientation, little-endian for even ones.
  const tiff = (orientation) => {
    const little = orientation % 2 === 0;
    const b = new Uint8Array(26);
    const v = new DataView(b.buffer);
    b[0] = b[1] = little ? 0x49 : 0x4d;
    v.setUint16(2, 42, little);
    v.setUint32(4, 8, little);
    v.setUint16(8, 1, little);
    v.setUint16(10, 0x0112, little);
    v.setUint16(12, 3, little);
    v.setUint32(14, 1, little);
    v.setUint16(18, orientation, little);
    return b;
  };
  const jpeg = (orientation) => {
    const bytes = encode(orientation, 'image/jpeg');
    const body = joined(new TextEncoder().encode('Exif\\0\\0'), tiff(orientation));
    return joined(bytes.subarray(0, 2), new Uint8Array([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff]), body, bytes.subarray(2));
  };
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  // The eXIf chunk right after the header chunk.
  const png = (orientation) => {
    const bytes = encode(orientation, 'image/png');
    const typed = joined(new TextEncoder().encode('eXIf'), tiff(orientation));
    const chunk = new Uint8Array(typed.length + 8);
    new DataView(chunk.buffer).setUint32(0, typed.length - 4);
    chunk.set(typed, 4);
    new DataView(chunk.buffer).setUint32(typed.length + 4, crc(typed));
    return joined(bytes.subarray(0, 33), chunk, bytes.subarray(33));
  };
  const base64 = (bytes) => btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
  return [...orientations.map((o) => base64(jpeg(o))), base64(png(pngExif))];`;

// The colours at the centres of a picture's quarters, from its top left: R, G, B, Y, or ? for another.
const QUARTERS = `
  const quarters = (source, width, height) => {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    const x = c.getContext('2d');
    x.drawImage(source, 0, 0, width, height);
    return [[0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]].map(([fx, fy]) => {
      const [r, g, b] = x.getImageData(Math.floor(fx * width), Math.floor(fy * height), 1, 1).data;
      return r > 160 && g > 160 && b < 90 ? 'Y' : r > 160 && g < 90 && b < 90 ? 'R' : g > 160 && r < 90 && b < 90 ? 'G' : b > 160 && r < 90 && g < 90 ? 'B' : '?';
    }).join('');
  };`;

// Each drawn picture of the conversation by its row: the box it takes on screen and its quarters.
const DRAWN_PICTURES = `${QUARTERS}
  return [...document.querySelectorAll('.social-messages canvas.social-image-message[aria-busy="false"]')].map((canvas) => {
    const box = canvas.getBoundingClientRect();
    return [Number(canvas.closest('[data-index]').dataset.index), Math.round(box.width) + 'x' + Math.round(box.height) + ' ' + quarters(canvas, canvas.width, canvas.height)];
  });`;

// How the engine's own <img> shows each data URL, shrunk to fit 320 × 240 as a row's box.
const ENGINE_SHOWS = `${QUARTERS}
  const [urls, done] = [arguments[0], arguments[arguments.length - 1]];
  Promise.all(urls.map(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const scale = Math.min(1, 320 / img.naturalWidth, 240 / img.naturalHeight);
    const [width, height] = [Math.round(img.naturalWidth * scale), Math.round(img.naturalHeight * scale)];
    return width + 'x' + height + ' ' + quarters(img, width, height);
  })).then(done, (error) => done(String(error)));`;

test("pictures: a friend's phone photos with each Exif orientation are boxed and drawn upright, as the engine's own <img> shows them", async () => {
  const orientations = [1, 2, 3, 4, 5, 6, 7, 8];
  await withSocial({ messages: ['Mes photos'] }, async (driver, { fake }) => {
    const photos = await driver.executeScript(ORIENTED_PHOTOS, orientations, 6);
    const names = [...orientations.map((o) => `photo-${o}.jpg`), 'capture-exif-6.png'];
    const send = async (from, to) => {
      for (let i = from; i < to; i += 1) {
        await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: names[i], kind: 'image', attachmentBase64: photos[i] });
      }
    };
    await driver.manage().setTimeouts({ script: 20000 });
    const engine = await driver.executeAsyncScript(ENGINE_SHOWS, photos.map((p, i) => `data:image/${i < 8 ? 'jpeg' : 'png'};base64,${p}`));
    // Upright for each Exif orientation; the PNG's eXIf is not read, so it shows as stored, lying.
    assertEqual(engine, [...orientations.map(() => '320x240 RGBY'), '180x240 GYRB'], "the engine's own <img> of each picture");
    // Each picture as drawn in its row, by the row's place after the first text. The list draws
    // the rows near its end, so the friend sends them three at a time, the later ones while it is open.
    const seen = new Map();
    const drawnUpTo = async (count) => {
      for (const [index, shown] of await driver.executeScript(DRAWN_PICTURES)) seen.set(index, shown);
      return Array.from({ length: count }, (_, i) => i + 1).every((index) => seen.has(index));
    };
    for (let sent = 0; sent < names.length; sent += 3) {
      await send(sent, sent + 3);
      if (sent === 0) await openConversation(driver, 'Bob');
      await driver.wait(() => drawnUpTo(sent + 3), 20000).catch(() => {});
      await screenshot(driver, `oriented-photos-${sent + 1}-${sent + 3}.png`);
    }
    const drawn = Array.from({ length: names.length }, (_, i) => seen.get(i + 1) ?? 'not drawn');
    assertEqual(drawn, engine, 'each picture as drawn in its row: its box and its quarters');
  });
});
