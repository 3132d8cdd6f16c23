// Flows of pictures a friend sent: the core reads the size their header announces before the
// window's engine decodes them, and past the launcher's bounds a short line stands in their place.
import { mkdirSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createDeflate } from 'node:zlib';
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
  const chunkOf = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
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
