import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SocialPage } from '../src/pages/SocialPage';
import type { Account } from '../src/records';
import { normalize_skin_url, parse_share_body, SHARE_MARKER, type Share } from '../src/social/social';
import { deferred, installFakeLauncher, type Deferred, type FakeLauncher } from './kit/fakeLauncher';
import { installListLayout, laidOut } from './kit/listLayout';
import { advance, multiClick, renderSettled, setupUser } from './kit/render';
import { account, instance } from './kit/records';
import { JPEG_BYTES, orientedJpeg } from './kit/pictures';
import { readBytes } from '../src/images';
import { cutPngBytes, dataUrlOf, installSkinStubs, lyingPngBytes, pngBytes, pngDataUrl, pngOfSize, resetViewers, setReducedMotion } from './kit/skins';

vi.mock('../src/skins/viewerEngine', async () => (await import('./kit/skins')).engineModule);

// The id of every message whose row was drawn, in order: a row kept as it was is not listed.
const rowsDrawn = vi.hoisted(() => ({ ids: [] as string[] }));
vi.mock('../src/components/DrawFault', async (importOriginal) => {
  const real = await importOriginal<typeof import('../src/components/DrawFault')>();
  const { createElement, isValidElement } = await import('react');
  return {
    ...real,
    DrawFault: (props: { text: string; children?: import('react').ReactNode }) => {
      const child = props.children;
      if (isValidElement<{ message?: { id: string } }>(child) && child.props.message) rowsDrawn.ids.push(child.props.message.id);
      return createElement(real.DrawFault, props);
    },
  };
});

/** Stands in for the platform's event source: keeps its address, lets the test fire events. */
class StubEventSource {
  static all: StubEventSource[] = [];
  closed = false;
  private readonly listeners = new Map<string, Set<() => void>>();
  constructor(readonly url: string) {
    StubEventSource.all.push(this);
  }
  addEventListener(type: string, listener: () => void) {
    const set = this.listeners.get(type) ?? new Set();
    set.add(listener);
    this.listeners.set(type, set);
  }
  removeEventListener(type: string, listener: () => void) {
    this.listeners.get(type)?.delete(listener);
  }
  close() {
    this.closed = true;
  }
  fire(type = 'message') {
    for (const listener of [...(this.listeners.get(type) ?? [])]) listener();
  }
}

const me = account('Steve', { uuid: 'uuid-me', active: true });
const bob = { uuid: 'uuid-bob', username: 'Bob', skinUrl: null, online: true };
const carol = { uuid: 'uuid-carol', username: 'Carol', skinUrl: null, online: false };
const MARKER = 'pellux:social:read:uuid-me:uuid-bob';
const TICKET_URL = 'http://127.0.0.1:9/social/events?ticket=secret-ticket';

const msg = (id: number, from: string, body = `m${id}`, fields: Record<string, unknown> = {}) => ({
  id: String(id),
  senderUuid: from,
  kind: 'text',
  body,
  attachmentUrl: null,
  createdAt: '2026-05-04T13:45:10Z',
  ...fields,
});

function socialFake(history: unknown[] = []): FakeLauncher {
  return installFakeLauncher()
    .answer('socialLogin', { uuid: me.uuid, username: 'Steve', skinUrl: null, online: true })
    .answer('socialFriends', [
      { user: bob, status: 'accepted', direction: 'outgoing' },
      { user: carol, status: 'pending', direction: 'incoming' },
    ])
    .handle('socialMessages', (_uuid, _other, after) => (after ? [] : history))
    .answer('socialRealtimeUrl', TICKET_URL)
    .handle('socialSend', (_uuid, to, body) => msg(900, me.uuid, body, { to }))
    .handle('socialSkinData', (url) => pngDataUrl(64, 64, url))
    .handle('socialImageAddress', (url) => pngDataUrl(4, 4, url))
    .handle('pelluxSkinsUrlData', (url) => pngDataUrl(64, 64, url));
}

// Rows as high as their content in the window: a text, a card, a picture.
const rowHeight = (row: HTMLElement) => (row.querySelector('.social-share-card') ? 320 : row.querySelector('.social-image-message') ? 250 : 60);

async function renderSocial(fake: FakeLauncher, who: Account | null = me) {
  const layout = installListLayout(rowHeight, 1200);
  return { ...(await renderSettled(<SocialPage account={who} />)), fake, layout };
}

async function openBob(user: ReturnType<typeof setupUser>) {
  await user.click(screen.getByRole('button', { name: /Bob/ }));
  await laidOut();
}

const field = () => screen.getByPlaceholderText('Message à Bob') as HTMLTextAreaElement;
const errorBanner = () => document.querySelector('.social-error')?.textContent ?? '';
const bubbles = () => [...document.querySelectorAll('.social-msg')];

function countEvents(name: string) {
  const seen = { count: 0 };
  const listener = () => (seen.count += 1);
  window.addEventListener(name, listener);
  return seen;
}

// The engine's decoding, here: a bitmap of the size asked, or a failure for bytes it cannot read;
// and what was drawn into the pictures' canvases.
let decoded: { blob: Blob; width: number; height: number }[];
let drawn: unknown[][];
const stubDecoding = (fails = false) =>
  vi.stubGlobal(
    'createImageBitmap',
    vi.fn(async (blob: Blob, options: ImageBitmapOptions) => {
      if (fails) throw new DOMException('bad image', 'InvalidStateError');
      decoded.push({ blob, width: options.resizeWidth ?? 0, height: options.resizeHeight ?? 0 });
      return { width: options.resizeWidth, height: options.resizeHeight, close: vi.fn() };
    }),
  );

beforeEach(() => {
  installSkinStubs();
  resetViewers();
  decoded = [];
  drawn = [];
  stubDecoding();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
    drawImage: (...args: unknown[]) => drawn.push(args),
  } as unknown as RenderingContext);
  StubEventSource.all = [];
  vi.stubGlobal('EventSource', StubEventSource);
  window.__pelluxHosts = { social: 'https://social.test', headAvatar: 'https://heads.test' };
});
afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__pelluxHosts;
});

describe('social page: sign-in, friends and search', () => {
  it('without an account asks for one and calls nothing', async () => {
    const fake = socialFake();
    await renderSocial(fake, null);
    expect(screen.getByText('Connecte d’abord ton compte Microsoft/Minecraft dans l’onglet Comptes.')).toBeTruthy();
    expect(fake.calls).toEqual([]);
  });

  it('signs in, lists the request and the friend, and a failed sign-in keeps "Connexion…"', async () => {
    await renderSocial(socialFake());
    expect(screen.getByText('● En ligne', { selector: '.social-me small' })).toBeTruthy();
    expect(screen.getByText('DEMANDES 1')).toBeTruthy();
    expect(screen.getByText('Veut devenir ton ami')).toBeTruthy();
    expect(screen.getByRole('button', { name: /Bob/ })).toBeTruthy();
    expect(screen.getByText('Sélectionne un ami pour commencer à discuter.')).toBeTruthy();

    const failing = socialFake().reject('socialLogin', 'Session Minecraft expirée');
    const second = render(<SocialPage account={{ ...me, uuid: 'uuid-other' }} />);
    await advance();
    expect(within(second.container).getByText('Connexion…')).toBeTruthy();
    expect(within(second.container).getByRole('alert').textContent).toContain('Session Minecraft expirée');
    expect(failing.callsOf('socialFriends')).toEqual([]);
  });

  it('searches two characters 300 ms after the last key, one character never', async () => {
    const { user, fake } = await renderSocial(socialFake().answer('socialSearch', [carol]));
    const search = screen.getByPlaceholderText('Ajouter un joueur Minecraft…');
    await user.type(search, 'a');
    await advance(1000);
    expect(fake.callsOf('socialSearch')).toEqual([]);
    await user.type(search, 'b');
    await advance(299);
    expect(fake.callsOf('socialSearch')).toEqual([]);
    await advance(1);
    expect(fake.callsOf('socialSearch')).toEqual([[me.uuid, 'ab']]);
    expect(within(document.querySelector('.social-results') as HTMLElement).getByText('Carol')).toBeTruthy();
  });

  it("drops an older search's late answer", async () => {
    const { user, fake } = await renderSocial(socialFake().hold('socialSearch'));
    const search = screen.getByPlaceholderText('Ajouter un joueur Minecraft…');
    await user.type(search, 'ca');
    await advance(300);
    await user.type(search, 'r');
    await advance(300);
    const [older, newer] = fake.deferredCalls('socialSearch');
    newer.resolve([carol]);
    await advance();
    older.resolve([{ uuid: 'uuid-old', username: 'Oldname' }]);
    await advance();
    expect(screen.queryByText('Oldname')).toBeNull();
    expect(within(document.querySelector('.social-results') as HTMLElement).getByText('Carol')).toBeTruthy();
  });
});

describe('social page: conversation', () => {
  it("opening stores the friend's newest id, not the player's own, and raises social-read", async () => {
    const reads = countEvents('pellux:social-read');
    const { user } = await renderSocial(socialFake([msg(10, bob.uuid, 'salut'), msg(11, me.uuid, 'yo')]));
    await openBob(user);
    expect(bubbles().map((b) => b.querySelector('.social-text')?.textContent)).toEqual(['salut', 'yo']);
    expect(document.querySelector('.social-message-row.theirs .social-msg-time')?.textContent).toBe('13:45');
    expect(localStorage.getItem(MARKER)).toBe('10');
    expect(reads.count).toBe(1);
  });

  it('a late opening answer never moves the marker back', async () => {
    const fake = socialFake().hold('socialMessages');
    const { user } = await renderSocial(fake);
    await openBob(user);
    localStorage.setItem(MARKER, '30');
    fake.deferredCalls('socialMessages')[0].resolve([msg(12, bob.uuid)]);
    await advance();
    expect(localStorage.getItem(MARKER)).toBe('30');
  });

  it('blanks send nothing, 4500 characters send the first 4000, a failure puts the text back', async () => {
    const fake = socialFake();
    const { user } = await renderSocial(fake);
    await openBob(user);
    fireEvent.change(field(), { target: { value: '   ' } });
    await user.click(screen.getByRole('button', { name: 'Envoyer' }));
    expect(fake.callsOf('socialSend')).toEqual([]);

    // A paste of 4500 characters: the field keeps 4000.
    fireEvent.change(field(), { target: { value: 'x'.repeat(4500) } });
    expect(field().value).toBe('x'.repeat(4000));
    await user.click(screen.getByRole('button', { name: 'Envoyer' }));
    await advance();
    expect(fake.callsOf('socialSend')).toEqual([[me.uuid, bob.uuid, 'x'.repeat(4000)]]);
    expect(field().value).toBe('');

    fake.reject('socialSend', 'Message refusé');
    fireEvent.change(field(), { target: { value: 'bonjour' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    await advance();
    expect(errorBanner()).toContain('Message refusé');
    expect(field().value).toBe('bonjour');
  });

  it('the image button is a button reached by Tab that opens the file input; every field has a name', async () => {
    const { user } = await renderSocial(socialFake(), me);
    await openBob(user);
    const input = document.querySelector('.social-compose input[type="file"]') as HTMLInputElement;
    const opened = vi.spyOn(input, 'click');
    document.querySelector<HTMLButtonElement>('.social-plus')!.focus();
    await user.tab();
    const imageButton = screen.getByRole('button', { name: 'Envoyer une capture' });
    expect(document.activeElement).toBe(imageButton);
    await user.keyboard('{Enter}');
    expect(opened).toHaveBeenCalledTimes(1);
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Message à Bob' }));

    expect(screen.getByRole('textbox', { name: 'Ajouter un joueur Minecraft' })).toBeTruthy();
    const unnamed = ['textbox', 'searchbox', 'combobox', 'checkbox', 'spinbutton', 'button'].flatMap((role) =>
      screen.queryAllByRole(role, { name: (name) => name.trim() === '' }),
    );
    expect(unnamed.map((control) => control.outerHTML)).toEqual([]);
  });

  it('sends an image of exactly 8 MiB and refuses one byte more', async () => {
    const fake = socialFake().handle('socialSendImage', () => msg(901, me.uuid, '', { kind: 'image', attachmentUrl: 'https://social.test/i.png' }));
    const { user } = await renderSocial(fake);
    await openBob(user);
    const input = document.querySelector('.social-compose input[type="file"]') as HTMLInputElement;
    await user.upload(input, new File([pngOfSize(8 * 1024 * 1024 + 1)], 'big.png', { type: 'image/png' }));
    await advance();
    expect(errorBanner()).toContain('Image trop lourde (8 Mo max).');
    expect(fake.callsOf('socialSendImage')).toEqual([]);

    await user.upload(input, new File([pngOfSize(8 * 1024 * 1024)], 'capture.png', { type: 'image/png' }));
    await advance();
    const [[uuid, to, name, data]] = fake.callsOf('socialSendImage');
    expect([uuid, to, name]).toEqual([me.uuid, bob.uuid, 'capture.png']);
    expect(data.startsWith('data:image/png;base64,')).toBe(true);
    const canvas = document.querySelector('.social-messages canvas.social-image-message')!;
    expect([canvas.getAttribute('aria-label'), canvas.getAttribute('aria-busy')]).toEqual(['Image partagée', 'false']);
    expect(await readBytes(decoded[0].blob)).toEqual(pngBytes(4, 4, 'https://social.test/i.png'));
  });

  it('polls once per stream event, never during a poll, and leaving closes the stream and stops the timer', async () => {
    const fake = socialFake();
    const { unmount } = await renderSocial(fake);
    expect(StubEventSource.all.map((s) => s.url)).toEqual([TICKET_URL]);
    const stream = StubEventSource.all[0];
    const held: Deferred[] = [];
    fake.handle('socialFriends', () => {
      const d = deferred();
      held.push(d);
      return d.promise;
    });
    const before = fake.callsOf('socialFriends').length;
    stream.fire();
    stream.fire();
    await advance();
    expect(fake.callsOf('socialFriends').length).toBe(before + 1);
    held[0].resolve([{ user: bob, status: 'accepted' }]);
    await advance();
    stream.fire();
    await advance();
    expect(fake.callsOf('socialFriends').length).toBe(before + 2);
    held[1].resolve([]);
    await advance();

    unmount();
    expect(stream.closed).toBe(true);
    const after = fake.calls.length;
    await advance(5000);
    expect(fake.calls.length).toBe(after);
  });

  it('a poll appends only new messages and moves the marker forward', async () => {
    const fake = socialFake([msg(10, bob.uuid)]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    fake.handle('socialMessages', (_u, _o, after) => (after === '10' ? [msg(10, bob.uuid), msg(12, bob.uuid, 'neuf')] : []));
    await advance(1500);
    expect(bubbles().map((b) => b.textContent)).toEqual(['Bobm1013:45', 'Bobneuf13:45']);
    expect(localStorage.getItem(MARKER)).toBe('12');
  });

  it('brings the newest message into view by scrolling the message list alone', async () => {
    const fake = socialFake(Array.from({ length: 60 }, (_, i) => msg(10 + i, bob.uuid)));
    const { user, layout } = await renderSocial(fake);
    await openBob(user);
    fake.handle('socialMessages', (_u, _o, after) => (after === '69' ? [msg(70, bob.uuid, 'neuf')] : []));
    await advance(1500);
    await laidOut();
    expect(layout.inView().at(-1)).toBe('Bobneuf13:45');
    // An ancestor's scrollIntoView would move the page too.
    expect(Element.prototype.scrollIntoView).not.toHaveBeenCalled();
    const scrolled = vi.mocked(Element.prototype.scrollTo).mock.contexts.map((element) => (element as Element).className);
    expect(new Set(scrolled)).toEqual(new Set(['social-messages']));
  });
});

describe('social page: the windowed conversation', () => {
  // Texts, shares and pictures: rows of three heights.
  const shareBody = SHARE_MARKER + JSON.stringify({ type: 'instance', name: 'Aventure', minecraftVersion: '1.21.1', loader: 'fabric' });
  const mixed = (count: number) =>
    Array.from({ length: count }, (_, i) =>
      i % 5 === 2
        ? msg(1000 + i, bob.uuid, shareBody)
        : i % 7 === 3
          ? msg(1000 + i, bob.uuid, 'photo.png', { kind: 'image', attachmentUrl: `https://social.test/a/${i}.png` })
          : msg(1000 + i, i % 2 ? me.uuid : bob.uuid, `t${i}`),
    );
  const texts = () => [...document.querySelectorAll('.social-text')].map((t) => t.textContent);

  it('a conversation of 3001 messages of mixed heights opens at its end and holds only the rows near the view', async () => {
    const fake = socialFake(mixed(3001));
    const { user, layout } = await renderSocial(fake);
    await openBob(user);
    expect(layout.atEnd()).toBe(true);
    expect(layout.inView().at(-1)).toBe('Bobt300013:45');
    expect(texts()).not.toContain('t0');
    expect(texts()).not.toContain('t1500');
  });

  it('holds the reading place while the player reads older messages and polls bring nothing', async () => {
    const fake = socialFake(mixed(3001));
    const { user, layout } = await renderSocial(fake);
    await openBob(user);
    layout.scrollBy(-20000);
    await laidOut();
    const reading = layout.inView();
    expect(reading.length).toBeGreaterThan(0);
    expect(reading).not.toContain('Bobt300013:45');
    const polls = fake.callsOf('socialMessages').length;
    await advance(4500);
    await laidOut();
    expect(fake.callsOf('socialMessages').length).toBe(polls + 3);
    expect(layout.inView()).toEqual(reading);
  });

  // The end on arrival, as when the player reads older messages: one message or a burst.
  it.each([1, 200])('goes to the end when %i messages arrive while the player reads older ones', async (count) => {
    const fake = socialFake(mixed(3001));
    const { user, layout } = await renderSocial(fake);
    await openBob(user);
    layout.scrollBy(-20000);
    await laidOut();
    const arriving = Array.from({ length: count }, (_, i) => msg(9000 + i, bob.uuid, `nouveau ${i}`));
    fake.handle('socialMessages', (_u, _o, after) => (after === '4000' ? arriving : []));
    await advance(1500);
    await laidOut();
    expect(layout.atEnd()).toBe(true);
    expect(layout.inView().at(-1)).toBe(`Bobnouveau ${count - 1}13:45`);
  });
});

describe('social page: the list keeps its end', () => {
  // Rows as the window draws them: a picture's box is a small placeholder until its bytes come; a
  // skin card waits for its texture; a picture that failed takes a line.
  const lateHeight = (row: HTMLElement) =>
    row.querySelector('img.social-image-message[src]')
      ? 700
      : row.querySelector('.social-image-pending')
        ? 40
        : row.querySelector('.social-skin-loading')
          ? 150
          : row.querySelector('.social-share-card')
            ? 320
            : 60;
  const texts = (count: number, from = 1000) => Array.from({ length: count }, (_, i) => msg(from + i, i % 2 ? me.uuid : bob.uuid, `t${from + i}`));
  const picture = (id: number) => msg(id, bob.uuid, 'capture.png', { kind: 'image', attachmentUrl: `https://social.test/uploads/social/${id}.png` });
  const skinCard = (id: number) =>
    msg(id, bob.uuid, JSON.stringify({ name: 'Cape', variant: 'SLIM' }), { kind: 'skin', attachmentUrl: `https://social.test/uploads/social/${id}.png` });
  const lastRowText = () => [...document.querySelectorAll('.social-message-row')].at(-1)?.textContent;

  async function openHeld(history: unknown[]) {
    const fake = socialFake(history).hold('socialImageAddress').hold('socialSkinData');
    const layout = installListLayout(lateHeight, 800);
    const { user } = await renderSettled(<SocialPage account={me} />);
    await openBob(user);
    return { fake, layout };
  }
  // The pictures and textures come, the ones named by `failing` as the core's refusal.
  async function arrive(fake: FakeLauncher, failing: string[] = []) {
    for (const [method, calls] of [['socialImageAddress', fake.deferredCalls('socialImageAddress')], ['socialSkinData', fake.deferredCalls('socialSkinData')]] as const) {
      for (const [i, call] of calls.entries()) {
        if (call.settled) continue;
        const [url] = fake.callsOf(method)[i] as [string];
        if (failing.includes(url)) call.reject("Impossible de charger l'image (404 Not Found)");
        else call.resolve(pngDataUrl(64, 64, url));
      }
    }
    await laidOut();
  }

  it.each<[string, unknown[], string[]]>([
    ['its last message is a picture', [...texts(40), picture(2000)], []],
    ['two pictures sit above its last texts', [...texts(40), picture(2000), picture(2001), ...texts(3, 3000)], []],
    ['a picture fails and a skin card is last', [...texts(40), picture(2000), skinCard(2001)], ['https://social.test/uploads/social/2000.png']],
  ])('a conversation stays at its end when %s and the rows grow after it opened', async (_what, history, failing) => {
    const { fake, layout } = await openHeld(history);
    expect(layout.atEnd()).toBe(true);
    await advance(1500);
    await arrive(fake, failing);
    expect(layout.atEnd()).toBe(true);
    expect(layout.inView().at(-1)).toBe(lastRowText());
  });

  it('once the player scrolled up, pictures growing above the view leave what he reads in place', async () => {
    const { fake, layout } = await openHeld([...texts(20), picture(2000), picture(2001), ...texts(30, 3000)]);
    layout.scrollBy(-900);
    await laidOut();
    // He reads a while before the pictures come.
    await advance(3000);
    const reading = layout.inView();
    expect(reading.length).toBeGreaterThan(0);
    expect(fake.deferredCalls('socialImageAddress').length).toBeGreaterThan(0);
    await arrive(fake);
    expect(layout.inView()).toEqual(reading);
    expect(layout.atEnd()).toBe(false);
  });

  // Texts and cards in one poll, from the end: the list measures them only once they are drawn.
  const shareBody = SHARE_MARKER + JSON.stringify({ type: 'instance', name: 'Aventure', minecraftVersion: '1.21.1', loader: 'fabric' });
  it.each([
    [20, false],
    [50, false],
    [200, false],
    [200, true],
  ])('a burst of %i from the end leaves the last message in view (reduced motion: %s)', async (count, reduced) => {
    setReducedMotion(reduced);
    const fake = socialFake(texts(300));
    const layout = installListLayout(lateHeight, 800);
    const { user } = await renderSettled(<SocialPage account={me} />);
    await openBob(user);
    expect(layout.atEnd()).toBe(true);
    const burst = Array.from({ length: count }, (_, i) => msg(9000 + i, bob.uuid, i % 3 === 0 ? shareBody : `rafale ${i}`));
    fake.handle('socialMessages', (_u, _o, after) => (after === '1299' ? burst : []));
    await advance(1500);
    await laidOut();
    expect(layout.atEnd()).toBe(true);
    expect(layout.inView().at(-1)).toBe(lastRowText());
    expect(lastRowText()).toContain(`rafale ${count - 1}`);
  });

  it('the list takes the focus and leaves the focus ring to the page', async () => {
    const { user } = await renderSocial(socialFake(texts(5)));
    await openBob(user);
    const list = document.querySelector<HTMLElement>('.social-messages')!;
    expect(list.tabIndex).toBe(0);
    expect(list.style.outline).toBe('');
  });

  it("switching friends shows the new friend's end from the list's first frame, also when a poll fills it first", async () => {
    const dana = { uuid: 'uuid-dana', username: 'Dana', skinUrl: null, online: true };
    const fake = socialFake(texts(200)).answer('socialFriends', [
      { user: dana, status: 'accepted', direction: 'outgoing' },
      { user: bob, status: 'accepted', direction: 'outgoing' },
    ]);
    const layout = installListLayout(lateHeight, 800);
    const { user } = await renderSettled(<SocialPage account={me} />);
    await user.click(screen.getByRole('button', { name: /Dana/ }));
    await advance(200);
    // Bob's opening answer is slow: the first poll brings his whole history before it.
    fake.hold('socialMessages');
    await user.click(screen.getByRole('button', { name: /Bob/ }));
    const seen = new Set<string>();
    // The rows the player sees: the list hides them while it places them.
    const watch = new MutationObserver(() => {
      const list = document.querySelector<HTMLElement>('[data-testid="virtuoso-item-list"]');
      if (list && list.style.visibility !== 'hidden') for (const text of layout.inView()) seen.add(text);
    });
    watch.observe(document.body, { childList: true, subtree: true, attributes: true });
    fake.handle('socialMessages', (_u, _o, after) => (after ? [] : texts(200)));
    await advance(1500);
    await laidOut();
    fake.deferredCalls('socialMessages').forEach((call) => call.resolve(texts(200)));
    await laidOut();
    watch.disconnect();
    expect(layout.atEnd()).toBe(true);
    expect(layout.inView().at(-1)).toBe(lastRowText());
    expect([...seen].filter((text) => text.includes('t1000') || text.includes('t1001'))).toEqual([]);
  });
});

describe('social page: keys and the wheel over rows of many heights', () => {
  // Texts of many heights: the list knows a row's height only once it has drawn it.
  const texts = (count: number, from = 1000) => Array.from({ length: count }, (_, i) => msg(from + i, bob.uuid, `v${from + i}`));
  const heightOf = (row: HTMLElement) => 30 + ((Number(/v(\d+)/.exec(row.textContent ?? '')?.[1] ?? 0) * 37) % 170);
  const VIEW = 600;
  const rowText = (id: number) => `Bobv${id}13:45`;
  // Where a drawn row sits against the top of the view.
  const topOf = (index: number) => document.querySelector(`[data-index="${index}"]`)?.getBoundingClientRect().top ?? null;
  const rowAtTop = () =>
    [...document.querySelectorAll<HTMLElement>('[data-index]')].map((row) => ({ index: Number(row.dataset.index), box: row.getBoundingClientRect() })).find(({ box }) => box.bottom > 0)!;
  // Glides, the rows measured on the way, and what follows them.
  const settled = async () => {
    for (let i = 0; i < 30; i += 1) await advance(100);
  };

  async function openFocused(reduced: boolean, count = 2000) {
    setReducedMotion(reduced);
    const fake = socialFake(texts(count));
    const layout = installListLayout(heightOf, VIEW, { glideMs: 400 });
    const { user } = await renderSettled(<SocialPage account={me} />);
    await openBob(user);
    await settled();
    layout.scroller().focus();
    return { fake, layout };
  }

  it.each([false, true])('Home, End, PageUp and PageDown on the focused list reach the ends and move four fifths of a view (reduced motion: %s)', async (reduced) => {
    const { layout } = await openFocused(reduced);
    const misses: unknown[] = [];
    const home = (what: string) => {
      if (layout.scroller().scrollTop !== 0 || layout.inView()[0] !== rowText(1000)) misses.push({ what, top: layout.scroller().scrollTop, first: layout.inView()[0] });
    };
    const end = (what: string) => {
      if (!layout.atEnd() || layout.inView().at(-1) !== rowText(2999)) misses.push({ what, last: layout.inView().at(-1) });
    };
    const page = async (key: 'PageUp' | 'PageDown') => {
      const edge = rowAtTop();
      layout.press(key);
      await settled();
      const moved = (topOf(edge.index) ?? NaN) - edge.box.top;
      if (Math.abs(Math.abs(moved) - VIEW * 0.8) > 1 || Math.sign(moved) !== (key === 'PageUp' ? 1 : -1)) misses.push({ key, row: edge.index, moved });
    };
    layout.press('Home');
    await settled();
    home('Home from the end');
    layout.press('End');
    await settled();
    end('End from the top');
    await page('PageUp');
    await page('PageUp');
    await page('PageDown');
    layout.press('Home');
    await settled();
    home('Home after the pages');
    await page('PageDown');
    expect(misses).toEqual([]);
  });

  it('takes Home and End only on the list itself and without a modifier; Space and the arrows stay the engine’s', async () => {
    const { layout } = await openFocused(false, 300);
    expect([' ', 'ArrowUp', 'ArrowDown'].map((key) => layout.press(key))).toEqual([false, false, false]);
    expect([layout.press('Home', { shiftKey: true }), layout.press('Home', { ctrlKey: true })]).toEqual([false, false]);
    expect(layout.press('Home')).toBe(true);
    await settled();
    field().focus();
    expect(layout.press('End')).toBe(false);
    await settled();
    expect(layout.scroller().scrollTop).toBe(0);
  });

  it('a key pressed while the list glides wins', async () => {
    const { layout } = await openFocused(false);
    const from = layout.scroller().scrollTop;
    layout.press('Home');
    await advance(200);
    expect(layout.scroller().scrollTop).toBeLessThan(from);
    expect(layout.scroller().scrollTop).toBeGreaterThan(0);
    layout.press('End');
    await settled();
    expect(layout.atEnd()).toBe(true);
    expect(layout.inView().at(-1)).toBe(rowText(2999));
  });

  it('the wheel turned up while the list glides to new messages stops it there; the next arrival brings the end', async () => {
    const { fake, layout } = await openFocused(false);
    fake.handle('socialMessages', (_u, _o, after) => (after === '2999' ? texts(60, 5000) : []));
    // The poll brings the messages and the list starts its glide to them.
    const before = layout.scroller().scrollTop;
    await advance(1500);
    for (let i = 0; i < 40 && layout.scroller().scrollTop === before; i += 1) await advance(20);
    await advance(60);
    expect(layout.scroller().scrollTop).toBeGreaterThan(before);
    expect(layout.atEnd()).toBe(false);
    layout.scrollBy(-200);
    await advance(300);
    const reading = layout.inView();
    await advance(4000);
    expect(layout.atEnd()).toBe(false);
    expect(layout.inView()).toEqual(reading);
    fake.handle('socialMessages', (_u, _o, after) => (after === '5059' ? [msg(6000, bob.uuid, 'v6000')] : []));
    await advance(1500);
    await settled();
    expect(layout.atEnd()).toBe(true);
    expect(layout.inView().at(-1)).toBe(rowText(6000));
  });
});

describe('social page: a long conversation', () => {
  const shareText = JSON.stringify({ type: 'instance', name: 'Aventure', minecraftVersion: '1.21.1', loader: 'fabric' });
  const history = [msg(10, bob.uuid, 'salut'), msg(11, bob.uuid, SHARE_MARKER + shareText), msg(12, me.uuid, 'yo'), msg(13, bob.uuid, 'ça va ?')];
  const friendsOf = (online: boolean) => [{ user: { ...bob, online }, status: 'accepted', direction: 'outgoing' }];

  // Each answer is a new copy, as the bridge gives: equal contents must not draw the list again.
  it.each<[string, (fake: FakeLauncher) => void, string[]]>([
    ['three polls that bring nothing', () => {}, []],
    ['a friend list that changed', (fake) => fake.handle('socialFriends', () => structuredClone(friendsOf(false))), []],
    ['a poll that brings one message', (fake) => fake.handle('socialMessages', (_u, _o, after) => (after === '13' ? [msg(14, bob.uuid, 'neuf')] : [])), ['14']],
  ])('%s draws only new rows and reads no share again', async (_what, change, drawn) => {
    const fake = socialFake(history).handle('socialFriends', () => structuredClone(friendsOf(true)));
    const { user } = await renderSocial(fake);
    await openBob(user);
    expect(document.querySelectorAll('.social-message-row')).toHaveLength(4);
    expect(screen.getByText('Aventure')).toBeTruthy();
    change(fake);
    rowsDrawn.ids = [];
    const parse = vi.spyOn(JSON, 'parse');
    const polls = fake.callsOf('socialMessages').length;
    await advance(4500);
    expect(fake.callsOf('socialMessages').length).toBe(polls + 3);
    const shareReads = parse.mock.calls.filter(([text]) => text === shareText);
    expect({ rowsDrawn: rowsDrawn.ids, shareReads }).toEqual({ rowsDrawn: drawn, shareReads: [] });
    expect(document.querySelectorAll('.social-message-row')).toHaveLength(4 + drawn.length);
  });

  it('a row drawn again for its own mark reads its share once', async () => {
    const fake = socialFake(history)
      .answer('createInstance', instance('new-1'))
      .answer('updateInstancePreferences', null)
      .answer('updatePersonalProfile', null);
    const { user } = await renderSocial(fake);
    await openBob(user);
    const parse = vi.spyOn(JSON, 'parse');
    rowsDrawn.ids = [];
    await user.click(screen.getByRole('button', { name: 'Ajouter à mes instances' }));
    await advance();
    expect(screen.getByRole('button', { name: '✓ Ajoutée' })).toBeTruthy();
    // Only the share's row drew again, and it kept what it had read.
    expect(parse.mock.calls.filter(([text]) => text === shareText)).toEqual([]);
    expect(new Set(rowsDrawn.ids)).toEqual(new Set(['11']));
  });
});

describe('social page: avatars', () => {
  it.each([
    ['http://textures.minecraft.net/texture/abc', 'https://textures.minecraft.net/texture/abc'],
    ['HTTP://Textures.Minecraft.NET/texture/abc', 'https://textures.minecraft.net/texture/abc'],
    ['https://SOCIAL.test:8443/skins/a.png', 'https://social.test:8443/skins/a.png'],
    ['http://social.test/skins/a.png', ''],
    ['https://evil.example/a.png', ''],
    ['not an address', ''],
    ['', ''],
  ])('normalize_skin_url(%j) is %j', (input, expected) => {
    expect(normalize_skin_url(input)).toBe(expected);
  });

  it('draws a Mojang http texture over https and another host through the avatar service', async () => {
    const fake = socialFake().answer('socialFriends', [
      { user: { ...bob, skinUrl: 'http://textures.minecraft.net/texture/abc' }, status: 'accepted' },
      { user: { ...carol, skinUrl: 'https://evil.example/c.png' }, status: 'accepted' },
    ]);
    await renderSocial(fake);
    const avatar = (name: string) => screen.getByRole('button', { name: new RegExp(name) }).querySelector('.social-avatar') as HTMLElement;
    const bobImages = [...avatar('Bob').querySelectorAll('img')].map((img) => img.getAttribute('src'));
    expect(avatar('Bob').classList.contains('social-avatar-texture')).toBe(true);
    expect(bobImages).toEqual(['https://textures.minecraft.net/texture/abc', 'https://textures.minecraft.net/texture/abc']);
    expect(avatar('Carol').querySelector('img')?.getAttribute('src')).toBe('https://heads.test/avatar/Carol/38');
  });

  it('an avatar whose pictures fail shows the placeholder box, never a broken picture', async () => {
    const fake = socialFake().answer('socialFriends', [
      { user: { ...bob, skinUrl: 'https://textures.minecraft.net/texture/abc' }, status: 'accepted' },
      { user: carol, status: 'accepted' },
    ]);
    await renderSocial(fake);
    const avatar = (name: string) => screen.getByRole('button', { name: new RegExp(name) }).querySelector('.social-avatar') as HTMLElement;
    // The texture fails, then the head-avatar service.
    fireEvent.error(avatar('Bob').querySelector('img')!);
    expect(avatar('Bob').querySelector('img')?.getAttribute('src')).toBe('https://heads.test/avatar/Bob/38');
    fireEvent.error(avatar('Bob').querySelector('img')!);
    fireEvent.error(avatar('Carol').querySelector('img')!);
    for (const name of ['Bob', 'Carol']) {
      expect(avatar(name).querySelector('img')).toBeNull();
      expect(avatar(name).style.width).toBe('38px');
    }
  });
});

describe('social page: shares', () => {
  const instanceShare = (fields: Record<string, unknown>) =>
    SHARE_MARKER + JSON.stringify({ type: 'instance', name: 'Aventure', minecraftVersion: '1.21.1', loader: 'fabric', ...fields });

  it.each([
    ['a capitalised loader', instanceShare({ loader: 'Fabric' })],
    ['a leading blank', ` ${instanceShare({})}`],
    ['null after the marker', `${SHARE_MARKER}null`],
    ['a number after the marker', `${SHARE_MARKER}42`],
    ['an array after the marker', `${SHARE_MARKER}[]`],
    ['invalid JSON', `${SHARE_MARKER}{"type":`],
    ['a lower-case marker', instanceShare({}).replace('PELLUX_SHARE', 'pellux_share')],
  ])('%s is no share and shows as text', async (_what, body) => {
    expect(parse_share_body(body)).toBeNull();
    const { user } = await renderSocial(socialFake([msg(5, bob.uuid, body)]));
    await openBob(user);
    expect(document.querySelector('.social-text')?.textContent).toBe(body);
  });

  it('shares an instance cut to 80 characters, without absent description and host', async () => {
    const long = 'N'.repeat(90);
    const fake = socialFake()
      .answer('listMinecraftSkins', [])
      .answer('listInstances', [instance('i1', { name: long, serverPort: null, memoryMinMb: 1024 })]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByTitle('Partager'));
    await advance();
    expect(screen.getByText('Aucun skin Minecraft disponible sur ce compte.')).toBeTruthy();
    await user.click(screen.getByRole('tab', { name: 'Instances' }));
    const modal = document.querySelector('.social-share-modal') as HTMLElement;
    await user.click(within(modal).getByRole('button', { name: /Envoyer$/ }));
    await advance();
    const [[, to, body]] = fake.callsOf('socialSend');
    expect(to).toBe(bob.uuid);
    expect(body.startsWith(SHARE_MARKER)).toBe(true);
    expect(JSON.parse(body.slice(SHARE_MARKER.length))).toEqual({
      type: 'instance',
      name: 'N'.repeat(80),
      minecraftVersion: '1.21.1',
      loader: 'vanilla',
      loaderVersion: null,
      serverPort: null,
      memoryMinMb: 1024,
      memoryMaxMb: null,
      autoConnect: false,
      preservePersonalFiles: true,
      sourceProfileId: null,
      sourceProfileVersion: null,
    });
    expect(document.querySelector('.social-share-modal')).toBeNull();
    // The player's own share shows its card without the import button.
    expect(screen.getByText('N'.repeat(80))).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Ajouter à mes instances' })).toBeNull();
  });

  it('imports a received instance with both updates, marks it added and raises instances-changed', async () => {
    const changed = countEvents('pellux:instances-changed');
    const body = instanceShare({
      name: 'N'.repeat(80),
      loaderVersion: '0.16.5',
      description: 'Notre monde',
      serverPort: null,
      memoryMinMb: 1024,
      memoryMaxMb: 4096,
      autoConnect: true,
      preservePersonalFiles: true,
    });
    const fake = socialFake([msg(7, bob.uuid, body)])
      .answer('createInstance', instance('new-1'))
      .answer('updateInstancePreferences', null)
      .answer('updatePersonalProfile', null);
    const { user } = await renderSocial(fake);
    await openBob(user);
    expect(screen.getByText('Minecraft 1.21.1 · fabric 0.16.5')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Ajouter à mes instances' }));
    await advance();
    expect(fake.callsOf('createInstance')).toEqual([
      [{ name: `${'N'.repeat(80)} (partagée)`, minecraftVersion: '1.21.1', loader: 'fabric', loaderVersion: '0.16.5' }],
    ]);
    expect(fake.callsOf('updateInstancePreferences')).toEqual([
      [{ id: 'new-1', memoryMinMb: 1024, memoryMaxMb: 4096, autoConnect: true, preservePersonalFiles: true }],
    ]);
    expect(fake.callsOf('updatePersonalProfile')).toEqual([
      [{ id: 'new-1', pinned: false, description: 'Notre monde', banner: null, accent: null, serverHost: null, serverPort: null, autoConnect: true }],
    ]);
    const done = screen.getByRole('button', { name: '✓ Ajoutée' }) as HTMLButtonElement;
    expect(done.disabled).toBe(true);
    expect(changed.count).toBe(1);
  });

  it('a double press imports once and sends a share once: each waits for its answer', async () => {
    const fake = socialFake([msg(7, bob.uuid, instanceShare({}))])
      .hold('createInstance')
      .hold('socialSend')
      .answer('listMinecraftSkins', [])
      .answer('listInstances', [instance('i1', { name: 'Partie' })]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    const importButton = screen.getByRole('button', { name: 'Ajouter à mes instances' }) as HTMLButtonElement;
    await user.dblClick(importButton);
    expect(fake.callsOf('createInstance')).toHaveLength(1);
    expect(importButton.disabled).toBe(true);
    fake.deferredCalls('createInstance')[0].reject('Disque plein');
    await advance();
    expect(importButton.disabled).toBe(false);

    await user.click(screen.getByTitle('Partager'));
    await advance();
    await user.click(screen.getByRole('tab', { name: 'Instances' }));
    const modal = document.querySelector('.social-share-modal') as HTMLElement;
    await user.dblClick(within(modal).getByRole('button', { name: /Envoyer$/ }));
    expect(fake.callsOf('socialSend')).toHaveLength(1);
  });

  it('the second click of a double click does not import again after a quick failure; a later press does', async () => {
    const fake = socialFake([msg(7, bob.uuid, instanceShare({}))]).reject('createInstance', 'Disque plein');
    const { user } = await renderSocial(fake);
    await openBob(user);
    const importButton = screen.getByRole('button', { name: 'Ajouter à mes instances' });
    await multiClick(importButton, 2);
    expect(fake.callsOf('createInstance')).toHaveLength(1);
    await multiClick(importButton, 1);
    expect(fake.callsOf('createInstance')).toHaveLength(2);
  });

  it.each([
    ['only autoConnect', { autoConnect: false }, [{ id: 'new-1', memoryMinMb: null, memoryMaxMb: null, autoConnect: false, preservePersonalFiles: true }], 1],
    ['only name, version and loader', {}, [], 0],
  ])('an import with %s', async (_what, extra, preferences, profiles) => {
    const fake = socialFake([msg(7, bob.uuid, instanceShare(extra))])
      .answer('createInstance', instance('new-1'))
      .answer('updateInstancePreferences', null)
      .answer('updatePersonalProfile', null);
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByRole('button', { name: 'Ajouter à mes instances' }));
    await advance();
    expect(fake.callsOf('updateInstancePreferences')).toEqual(preferences.map((p) => [p]));
    expect(fake.callsOf('updatePersonalProfile').length).toBe(profiles);
    expect(screen.getByRole('button', { name: '✓ Ajoutée' })).toBeTruthy();
  });

  it('a non-JSON skin message reads Steve; adding it twice stores one entry of resolution 64', async () => {
    const skinsChanged = countEvents('pellux:skins-changed');
    const skinMsg = (id: number) => msg(id, bob.uuid, 'pas du json', { kind: 'skin', attachmentUrl: 'https://social.test/uploads/s.png' });
    const fake = socialFake([skinMsg(20), skinMsg(21)]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    expect(screen.getAllByText('Skin Minecraft · Steve')).toHaveLength(2);
    expect(screen.getAllByText('Partagé par Bob')).toHaveLength(2);
    const buttons = screen.getAllByRole('button', { name: 'Ajouter à ma bibliothèque' });
    await user.click(buttons[0]);
    await advance();
    await user.click(buttons[1]);
    await advance();
    const stored = JSON.parse(localStorage.getItem('pellux-skin-library:uuid-me') ?? '[]');
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ url: pngDataUrl(64, 64, 'https://social.test/uploads/s.png'), variant: 'CLASSIC', name: 'Skin Minecraft', local: true, resolution: 64, active: false });
    expect(stored[0].id).toMatch(/^social-\d+-[0-9a-z]{0,6}$/);
    expect(skinsChanged.count).toBe(1);
    expect(screen.getAllByRole('button', { name: '✓ Ajouté' })).toHaveLength(2);
  });

  it('the share button is named "Partager" and opens the chooser', async () => {
    const fake = socialFake().answer('listMinecraftSkins', []).answer('listInstances', []);
    const { user } = await renderSocial(fake);
    await openBob(user);
    const share = screen.getByRole('button', { name: 'Partager' });
    expect(share.textContent).toBe('＋');
    await user.click(share);
    await advance();
    expect(screen.getByText('Envoie directement un skin ou une instance.')).toBeTruthy();
  });

  it('a shared skin whose image data stops halfway is refused with "PNG invalide." and not stored', async () => {
    const fake = socialFake([msg(20, bob.uuid, 'pas du json', { kind: 'skin', attachmentUrl: 'https://social.test/uploads/s.png' })]);
    fake.handle('socialSkinData', () => dataUrlOf(cutPngBytes(64, 64)));
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByRole('button', { name: 'Ajouter à ma bibliothèque' }));
    await advance();
    expect(errorBanner()).toContain('PNG invalide.');
    expect(localStorage.getItem('pellux-skin-library:uuid-me')).toBeNull();
    expect(screen.queryByRole('button', { name: '✓ Ajouté' })).toBeNull();
  });

  it("a shared skin on Mojang's host is fetched through the skins core", async () => {
    const body = SHARE_MARKER + JSON.stringify({ type: 'skin', name: 'Cape', url: 'http://textures.minecraft.net/texture/ff', variant: 'slim' });
    const fake = socialFake([msg(30, bob.uuid, body)]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByRole('button', { name: 'Ajouter à ma bibliothèque' }));
    await advance();
    expect(fake.callsOf('socialSkinData')).toEqual([]);
    expect(fake.callsOf('pelluxSkinsUrlData').map(([url]) => url)).toContain('http://textures.minecraft.net/texture/ff');
    const stored = JSON.parse(localStorage.getItem('pellux-skin-library:uuid-me') ?? '[]');
    expect(stored[0]).toMatchObject({ name: 'Cape', variant: 'SLIM' });
    expect(document.querySelector('.social-skin-loading')).toBeNull();
  });

  it('a stored skin whose variant and name are of other types is offered as "Skin Minecraft", Steve', async () => {
    localStorage.setItem('pellux-skin-library:uuid-me', JSON.stringify([{ id: 's1', url: 'data:image/png;base64,AA', variant: 5, active: false, name: { x: 1 } }]));
    const fake = socialFake().answer('listMinecraftSkins', []).answer('listInstances', []);
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByTitle('Partager'));
    await advance();
    const choice = document.querySelector('.social-skin-choice') as HTMLElement;
    expect(choice.textContent).toBe('Skin MinecraftSteve · ClassiqueEnvoyer');
  });

  it('sends a chooser skin as a skin message and closes the chooser', async () => {
    localStorage.setItem('pellux-skin-library:uuid-me', JSON.stringify([{ id: 's1', url: 'data:image/png;base64,AA', variant: 'SLIM', active: false, name: 'N'.repeat(50) }]));
    const fake = socialFake()
      .answer('listMinecraftSkins', [{ id: 's1', url: 'https://textures.minecraft.net/texture/x', variant: 'CLASSIC', active: true, name: null }])
      .reject('listInstances', 'panne')
      .handle('socialSendSkin', () => msg(950, me.uuid, '{"name":"N","variant":"SLIM"}', { kind: 'skin', attachmentUrl: 'https://social.test/u/1.png' }));
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByTitle('Partager'));
    await advance();
    expect(screen.getAllByRole('button', { name: /Alex · Slim/ })).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: /Alex · Slim/ }));
    await advance();
    expect(fake.callsOf('socialSendSkin')).toEqual([[me.uuid, bob.uuid, 'N'.repeat(40), 'SLIM', 'data:image/png;base64,AA']]);
    expect(document.querySelector('.social-share-modal')).toBeNull();
    expect(screen.getByText('Partagé par vous')).toBeTruthy();
  });
});

describe('social page: one share at a time', () => {
  const library = [
    { id: 's1', url: 'data:image/png;base64,AA', variant: 'CLASSIC', active: false, name: 'Premier' },
    { id: 's2', url: 'data:image/png;base64,BB', variant: 'CLASSIC', active: false, name: 'Second' },
  ];
  const skinMessage = (name: string) => msg(960, me.uuid, JSON.stringify({ name, variant: 'CLASSIC' }), { kind: 'skin', attachmentUrl: 'https://social.test/u/1.png' });

  it.each([
    ['an instance', 'Instances', 'socialSend' as const, /Partie B/, /Partie A/],
    ['a skin', 'Skins', 'socialSendSkin' as const, /Second/, /Premier/],
  ])('%s chosen while one is sending waits in view; the chooser opened again stays open after the first send', async (_what, tabName, command, second, first) => {
    localStorage.setItem('pellux-skin-library:uuid-me', JSON.stringify(library));
    const fake = socialFake()
      .hold(command)
      .answer('listMinecraftSkins', [])
      .answer('listInstances', [instance('a', { name: 'Partie A' }), instance('b', { name: 'Partie B' })]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    const openChooser = async () => {
      await user.click(screen.getByTitle('Partager'));
      await advance();
      await user.click(screen.getByRole('tab', { name: tabName }));
    };
    const modal = () => document.querySelector('.social-share-modal') as HTMLElement | null;
    const sendingLine = () => (modal() ? within(modal()!).queryByRole('status')?.textContent ?? null : null);

    await openChooser();
    expect(sendingLine()).toBeNull();
    await user.click(within(modal()!).getByRole('button', { name: first }));
    expect(fake.callsOf(command)).toHaveLength(1);
    await user.keyboard('{Escape}');
    expect(modal()).toBeNull();

    await openChooser();
    expect(sendingLine()).toBe('Un partage est en cours d’envoi : attends qu’il soit parti pour en envoyer un autre.');
    const choice = within(modal()!).getByRole('button', { name: second }) as HTMLButtonElement;
    expect(choice.disabled).toBe(true);
    await user.click(choice);
    expect(fake.callsOf(command)).toHaveLength(1);

    const answer = command === 'socialSend' ? msg(950, me.uuid, 'partage') : skinMessage('Premier');
    fake.deferredCalls(command)[0].resolve(answer);
    await advance();
    expect(modal()).not.toBeNull();
    expect(sendingLine()).toBeNull();
    await user.click(within(modal()!).getByRole('button', { name: second }));
    expect(fake.callsOf(command)).toHaveLength(2);
    fake.deferredCalls(command)[1].resolve(command === 'socialSend' ? msg(951, me.uuid, 'partage') : skinMessage('Second'));
    await advance();
    expect(modal()).toBeNull();
  });
});

describe('social page: shares written by anyone', () => {
  const share = (fields: Record<string, unknown>) =>
    SHARE_MARKER + JSON.stringify({ type: 'instance', name: 'Objet', minecraftVersion: '1.20.1', loader: 'vanilla', ...fields });
  const plain = { type: 'instance', name: 'Objet', minecraftVersion: '1.20.1', loader: 'vanilla', loaderVersion: null, serverPort: null, memoryMinMb: null, memoryMaxMb: null, sourceProfileId: null, sourceProfileVersion: null };

  // Each key is taken only with its type and within its limits; anything else is absent or null.
  it.each<[string, string, Share]>([
    ['an object as description', share({ description: { x: 1 } }), plain as Share],
    ['a number as description', share({ description: 5 }), plain as Share],
    ['a long description', share({ description: 'd'.repeat(400) }), { ...plain, description: 'd'.repeat(300) } as Share],
    ['a list as server host', share({ serverHost: ['a'] }), plain as Share],
    ['a long server host', share({ serverHost: 'h'.repeat(300) }), { ...plain, serverHost: 'h'.repeat(255) } as Share],
    ['ports out of range or not whole', share({ serverPort: 99999 }), plain as Share],
    ['port 0', share({ serverPort: 0 }), plain as Share],
    ['a port with a fraction', share({ serverPort: 25565.5 }), plain as Share],
    ['a port as text', share({ serverPort: '25565' }), plain as Share],
    ['a good port', share({ serverPort: 25570 }), { ...plain, serverPort: 25570 } as Share],
    ['memory as words and below zero', share({ memoryMinMb: 'beaucoup', memoryMaxMb: -1 }), plain as Share],
    ['a maximum under the minimum', share({ memoryMinMb: 4096, memoryMaxMb: 1024 }), plain as Share],
    ['a minimum under 512', share({ memoryMinMb: 256, memoryMaxMb: 1024 }), plain as Share],
    ['half the memory', share({ memoryMinMb: null, memoryMaxMb: 4096 }), plain as Share],
    ['memory past 32 bits', share({ memoryMinMb: 1024, memoryMaxMb: 2 ** 32 }), plain as Share],
    ['good memory', share({ memoryMinMb: 1024, memoryMaxMb: 4096 }), { ...plain, memoryMinMb: 1024, memoryMaxMb: 4096 } as Share],
    ['flags as text and number', share({ autoConnect: 'true', preservePersonalFiles: 0 }), plain as Share],
    ['flags as booleans', share({ autoConnect: true, preservePersonalFiles: false }), { ...plain, autoConnect: true, preservePersonalFiles: false } as Share],
    ['an object as loader version', share({ loaderVersion: { v: 1 } }), plain as Share],
    ['long name and version', share({ name: 'N'.repeat(90), minecraftVersion: 'v'.repeat(50), loaderVersion: 'l'.repeat(90) }), { ...plain, name: 'N'.repeat(80), minecraftVersion: 'v'.repeat(40), loaderVersion: 'l'.repeat(80) } as Share],
    ['profile keys of other types', share({ sourceProfileId: 7, sourceProfileVersion: {} }), plain as Share],
    [
      'a skin with an object as variant and a long name',
      SHARE_MARKER + JSON.stringify({ type: 'skin', name: 'S'.repeat(60), url: 'https://social.test/s.png', variant: { slim: true }, extra: 1 }),
      { type: 'skin', name: 'S'.repeat(40), url: 'https://social.test/s.png' },
    ],
  ])('a share with %s reads typed', (_what, body, expected) => {
    expect(parse_share_body(body)).toEqual(expected);
  });

  it('an object as description shows the card without it; the other messages and the page stay', async () => {
    const body = share({ description: { x: 1 } });
    const fake = socialFake([msg(5, bob.uuid, 'avant'), msg(6, bob.uuid, body), msg(7, bob.uuid, 'après')]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    const card = document.querySelector('.instance-card') as HTMLElement;
    expect(within(card).getByText('Objet')).toBeTruthy();
    expect(card.querySelector('p')).toBeNull();
    expect([...document.querySelectorAll('.social-text')].map((t) => t.textContent)).toEqual(['avant', 'après']);
    expect(screen.getByRole('heading', { name: 'Pellux Social' })).toBeTruthy();
  });

  it('a message that cannot be drawn shows one French line in its place; the rest of the page works', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    // The core types its records; a body of another type stands for any fault while drawing one.
    const fake = socialFake([msg(5, bob.uuid, 'avant'), msg(6, bob.uuid, { x: 1 } as unknown as string), msg(7, bob.uuid, 'après')]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    expect(bubbles().map((b) => b.textContent)).toEqual([
      'Bobavant13:45',
      'BobImpossible d’afficher ce message.13:45',
      'Bobaprès13:45',
    ]);
    fireEvent.change(field(), { target: { value: 'toujours là' } });
    await user.click(screen.getByRole('button', { name: 'Envoyer' }));
    await advance();
    expect(fake.callsOf('socialSend')).toEqual([[me.uuid, bob.uuid, 'toujours là']]);
    expect(bubbles().at(-1)?.textContent).toContain('toujours là');
  });

  it('a share with badly typed numbers imports once, whole, with the typed values, and reads "✓ Ajoutée"', async () => {
    const body = share({ memoryMinMb: 'beaucoup', memoryMaxMb: -1, serverPort: 99999, serverHost: 'play.example', autoConnect: true });
    const fake = socialFake([msg(7, bob.uuid, body)])
      .answer('createInstance', instance('new-1'))
      .answer('updateInstancePreferences', null)
      .answer('updatePersonalProfile', null);
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByRole('button', { name: 'Ajouter à mes instances' }));
    await advance();
    expect(fake.callsOf('updateInstancePreferences')).toEqual([
      [{ id: 'new-1', memoryMinMb: null, memoryMaxMb: null, autoConnect: true, preservePersonalFiles: true }],
    ]);
    expect(fake.callsOf('updatePersonalProfile')).toEqual([
      [{ id: 'new-1', pinned: false, description: null, banner: null, accent: null, serverHost: 'play.example', serverPort: null, autoConnect: true }],
    ]);
    const done = screen.getByRole('button', { name: '✓ Ajoutée' }) as HTMLButtonElement;
    expect(done.disabled).toBe(true);
    await user.click(done);
    await advance();
    expect(fake.callsOf('createInstance')).toHaveLength(1);
    expect(errorBanner()).toBe('');
  });

  it('a failed import stays in the banner through the polls; the next press finishes the same instance', async () => {
    const changed = countEvents('pellux:instances-changed');
    const fake = socialFake([msg(7, bob.uuid, share({ memoryMinMb: 1024, memoryMaxMb: 2048, autoConnect: false }))])
      .answer('createInstance', instance('new-1'))
      .reject('updateInstancePreferences', 'Disque plein')
      .answer('updatePersonalProfile', null);
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByRole('button', { name: 'Ajouter à mes instances' }));
    await advance();
    expect(errorBanner()).toContain('Disque plein');
    const polls = fake.callsOf('socialFriends').length;
    await advance(4500);
    expect(fake.callsOf('socialFriends').length).toBeGreaterThanOrEqual(polls + 2);
    expect(errorBanner()).toContain('Disque plein');
    expect(changed.count).toBe(1);

    fake.answer('updateInstancePreferences', null);
    await user.click(screen.getByRole('button', { name: 'Ajouter à mes instances' }));
    await advance();
    expect(fake.callsOf('createInstance')).toHaveLength(1);
    expect(fake.callsOf('updateInstancePreferences').map(([input]) => input.id)).toEqual(['new-1', 'new-1']);
    expect(screen.getByRole('button', { name: '✓ Ajoutée' })).toBeTruthy();
  });

  it("a friend refresh clears its own failure only, and never covers another's", async () => {
    const fake = socialFake().reject('socialFriends', 'Service indisponible');
    const { user } = await renderSocial(fake);
    await advance(1500);
    expect(errorBanner()).toContain('Service indisponible');
    fake.answer('socialFriends', [{ user: bob, status: 'accepted', direction: 'outgoing' }]);
    await advance(1500);
    expect(errorBanner()).toBe('');

    await openBob(user);
    fake.reject('socialSend', 'Message refusé');
    fireEvent.change(field(), { target: { value: 'bonjour' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    await advance();
    expect(errorBanner()).toContain('Message refusé');
    fake.reject('socialFriends', 'Service indisponible');
    await advance(1500);
    expect(errorBanner()).toContain('Message refusé');
    fake.answer('socialFriends', [{ user: bob, status: 'accepted', direction: 'outgoing' }]);
    await advance(3000);
    expect(errorBanner()).toContain('Message refusé');
    await user.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Fermer' }));
    expect(errorBanner()).toBe('');
  });
});

describe('social page: images judged by their bytes', () => {
  it.each([
    ['a cut PNG named .jpg', new File([cutPngBytes(8, 8)], 'capture.jpg', { type: 'image/jpeg' })],
    ['a cut PNG named .webp', new File([cutPngBytes(8, 8)], 'capture.webp', { type: 'image/webp' })],
    ['half a PNG', new File([pngBytes(8, 8).slice(0, 30)], 'capture.png', { type: 'image/png' })],
    ['text named .png', new File(['bonjour'], 'capture.png', { type: 'image/png' })],
  ])('%s is refused with "Image invalide" and not sent', async (_what, file) => {
    const fake = socialFake().handle('socialSendImage', () => msg(901, me.uuid, '', { kind: 'image', attachmentUrl: 'https://social.test/i.png' }));
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.upload(document.querySelector('.social-compose input[type="file"]') as HTMLInputElement, file);
    await advance();
    expect(errorBanner()).toContain('Image invalide');
    expect(fake.callsOf('socialSendImage')).toEqual([]);
  });

  it.each([
    ['a cut PNG announcing 16385 x 16385', lyingPngBytes(16385, 16385)],
    ['a cut PNG announcing 8000 x 8000', lyingPngBytes(8000, 8000)],
    ['a cut PNG announcing 9000 x 10', lyingPngBytes(9000, 10)],
  ])('%s is refused as too large and not sent', async (_what, bytes) => {
    const fake = socialFake().handle('socialSendImage', () => msg(901, me.uuid, '', { kind: 'image', attachmentUrl: 'https://social.test/i.png' }));
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.upload(
      document.querySelector('.social-compose input[type="file"]') as HTMLInputElement,
      new File([bytes], 'capture.png', { type: 'image/png' }),
    );
    await advance();
    expect(errorBanner()).toContain('Image trop grande pour être affichée.');
    expect(fake.callsOf('socialSendImage')).toEqual([]);
  });

  it('a whole JPEG named .png is sent', async () => {
    const fake = socialFake().handle('socialSendImage', () => msg(901, me.uuid, '', { kind: 'image', attachmentUrl: 'https://social.test/i.png' }));
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.upload(
      document.querySelector('.social-compose input[type="file"]') as HTMLInputElement,
      new File([JPEG_BYTES], 'photo.png', { type: 'image/png' }),
    );
    await advance();
    expect(fake.callsOf('socialSendImage').map(([, , name]) => name)).toEqual(['photo.png']);
  });
});

describe('social page: pictures a friend sent', () => {
  const ADDRESS = 'https://social.test/uploads/social/58.png';
  const picture = msg(58, bob.uuid, 'capture.png', { kind: 'image', attachmentUrl: ADDRESS });
  const shownPicture = () => document.querySelector('.social-messages .social-image-message') as HTMLCanvasElement | null;
  const PLACE_LINES = () => [...document.querySelectorAll('.social-messages .social-image-refused')].map((line) => line.textContent);

  it('a picture is drawn from the bytes the core read, never from its address', async () => {
    const fake = socialFake([picture]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    expect(fake.callsOf('socialImageAddress')).toEqual([[ADDRESS]]);
    expect(await readBytes(decoded[0].blob)).toEqual(pngBytes(4, 4, ADDRESS));
    expect([shownPicture()?.getAttribute('role'), shownPicture()?.getAttribute('aria-label')]).toEqual(['img', 'Image partagée']);
    expect(document.querySelectorAll('.social-messages img').length).toBe(1); // the friend's avatar alone
  });

  it.each([
    ['4096 x 4096', 4096, 4096, [240, 240]],
    ['8192 x 2048', 8192, 2048, [320, 80]],
    ['1920 x 1080', 1920, 1080, [320, 180]],
    ['64 x 64, smaller than the box', 64, 64, [64, 64]],
  ])('a %s picture is decoded at the size of its box, which it takes before it is drawn', async (_what, width, height, box) => {
    const fake = socialFake([picture]).handle('socialImageAddress', () => dataUrlOf(lyingPngBytes(width, height)));
    const { user } = await renderSocial(fake);
    await openBob(user);
    // Every decoding asked (the list may draw the row again) is at the box's size.
    expect(decoded.length).toBeGreaterThan(0);
    expect(decoded.map((d) => [d.width, d.height])).toEqual(decoded.map(() => box));
    expect(document.querySelectorAll('.social-messages canvas').length).toBe(1);
    const canvas = shownPicture()!;
    expect([canvas.width, canvas.height, canvas.style.width, canvas.style.height]).toEqual([...box, `${box[0]}px`, `${box[1]}px`]);
    expect(drawn.at(-1)).toEqual([expect.objectContaining({ width: box[0] }), 0, 0, ...box]);
    expect(canvas.getAttribute('aria-busy')).toBe('false');
  });

  // A phone saves a portrait photo lying, 1600 x 1200, and says in Exif how to turn it.
  it.each([
    [1, [320, 240]],
    [2, [320, 240]],
    [3, [320, 240]],
    [4, [320, 240]],
    [5, [180, 240]],
    [6, [180, 240]],
    [7, [180, 240]],
    [8, [180, 240]],
  ])('a 1600 x 1200 photo with Exif orientation %i is boxed as the engine shows it, %o', async (orientation, box) => {
    const fake = socialFake([picture]).handle('socialImageAddress', () => dataUrlOf(orientedJpeg(1600, 1200, orientation, orientation % 2 === 0)));
    const { user } = await renderSocial(fake);
    await openBob(user);
    expect(decoded.length).toBeGreaterThan(0);
    expect(decoded.map((d) => [d.width, d.height])).toEqual(decoded.map(() => box));
    const canvas = shownPicture()!;
    expect([canvas.width, canvas.height, canvas.style.width, canvas.style.height]).toEqual([...box, `${box[0]}px`, `${box[1]}px`]);
  });

  it('the picture gives its pixels back when its row leaves the document', async () => {
    const fake = socialFake([picture]);
    const { user, unmount } = await renderSocial(fake);
    await openBob(user);
    const canvas = shownPicture()!;
    expect(canvas.width).toBe(4);
    unmount();
    expect([canvas.width, canvas.height]).toEqual([0, 0]);
  });

  it('a picture too large to decode shows a short line in its place', async () => {
    const fake = socialFake([picture]).reject('socialImageAddress', 'Image trop grande pour être affichée.');
    const { user } = await renderSocial(fake);
    await openBob(user);
    expect(bubbles().map((b) => b.textContent)).toEqual([expect.stringContaining('Image trop grande pour être affichée.')]);
    expect(shownPicture()).toBeNull();
  });

  // Each way a picture fails, as the core words it (or as the engine meets it): one short line in
  // its place, never the engine's broken-image mark.
  it.each([
    ['the server answers 404', "Impossible de charger l'image (404 Not Found)"],
    ['it is past 8 MiB', 'Capture trop lourde (8 Mo max).'],
    ['it is a GIF, an SVG or text named .png', 'Image invalide'],
    ['its address is outside the upload folder', 'Image invalide'],
    ['the core is unreachable', 'Erreur réseau : connexion refusée'],
  ])('a picture fails when %s: "Image indisponible." stands in its place', async (_what, refusal) => {
    const fake = socialFake([picture]).reject('socialImageAddress', refusal);
    const { user } = await renderSocial(fake);
    await openBob(user);
    expect(PLACE_LINES()).toEqual(['Image indisponible.']);
    expect(shownPicture()).toBeNull();
    expect(document.querySelectorAll('.social-messages img:not([src])').length).toBe(0);
  });

  it.each([
    ['whose bytes the engine cannot decode', () => stubDecoding(true), pngDataUrl(4, 4)],
    ['whose size cannot be read', () => {}, 'data:image/png;base64,AAAA'],
  ])('a picture %s shows "Image indisponible." in its place', async (_what, arrange, data) => {
    arrange();
    const fake = socialFake([picture]).handle('socialImageAddress', () => data);
    const { user } = await renderSocial(fake);
    await openBob(user);
    expect(PLACE_LINES()).toEqual(['Image indisponible.']);
    expect(shownPicture()).toBeNull();
  });
});

describe('social page: decoding follows the view', () => {
  // Forty pictures, each one's bytes tagged with its address; the engine decodes one at a time,
  // in the order asked, when the test lets it.
  const pictures = Array.from({ length: 40 }, (_, i) =>
    msg(3000 + i, bob.uuid, 'capture.png', { kind: 'image', attachmentUrl: `https://social.test/uploads/social/${i}.png` }),
  );
  let asked: { tag: Promise<number>; finish: () => void }[];
  const tagOf = async (blob: Blob) => Number(/uploads\/social\/(\d+)\.png/.exec(new TextDecoder('latin1').decode(await readBytes(blob)))![1]);
  beforeEach(() => {
    asked = [];
    vi.stubGlobal(
      'createImageBitmap',
      vi.fn(
        (blob: Blob, options: ImageBitmapOptions) =>
          new Promise((resolve) => asked.push({ tag: tagOf(blob), finish: () => resolve({ width: options.resizeWidth, close: vi.fn() }) })),
      ),
    );
  });
  // The engine works through what it was asked, one decoding after another.
  let done = 0;
  const decodeNext = async () => {
    asked[done++].finish();
    await advance();
  };
  afterEach(() => {
    for (const { finish } of asked.slice(done)) finish();
    done = 0;
  });
  const pictureRows = () => [...document.querySelectorAll<HTMLElement>('.social-messages [data-index]')].filter((row) => row.querySelector('canvas'));
  const shown = () => pictureRows().map((row) => Number(row.dataset.index));
  const allDrawn = () => pictureRows().every((row) => row.querySelector('canvas')!.getAttribute('aria-busy') === 'false');

  // The conversation opens at its end while the engine is busy, and the wheel runs to its top past
  // every row, each drawn on the way.
  async function wheelToTop() {
    const fake = socialFake(pictures);
    const { user, layout } = await renderSocial(fake);
    await openBob(user);
    while (layout.scroller().scrollTop > 0) {
      layout.scrollBy(-400);
      await laidOut();
    }
    expect(shown()).toContain(0);
    return fake;
  }

  it('a row that leaves before its picture is decoded takes the decoding with it', async () => {
    await wheelToTop();
    const atTop = shown();
    while (done < asked.length) await decodeNext();
    expect(allDrawn()).toBe(true);
    // Only the decodings already under way when their rows left (three at a time) were not the top's.
    const decoded = await Promise.all(asked.map((a) => a.tag));
    expect(decoded.filter((tag) => !atTop.includes(tag)).length).toBeLessThanOrEqual(3);
  });

  it('after a fast scroll the pictures in view come first, not every picture passed', async () => {
    await wheelToTop();
    const atTop = shown().length;
    // The three under way, then the view's own.
    let steps = 0;
    while (!allDrawn() && done < asked.length) {
      await decodeNext();
      steps += 1;
    }
    expect(allDrawn()).toBe(true);
    expect(steps).toBeLessThanOrEqual(atTop + 3);
  });
});

describe('social page: texts cut by whole characters', () => {
  const EMOJI = '😀';
  const a = (n: number) => 'a'.repeat(n);
  const received = (fields: Record<string, unknown>) =>
    SHARE_MARKER + JSON.stringify({ type: 'instance', name: 'Objet', minecraftVersion: '1.20.1', loader: 'vanilla', ...fields });

  it('an instance with an emoji at character 80 of its name and 300 of its description is shared with both whole', async () => {
    const fake = socialFake()
      .answer('listMinecraftSkins', [])
      .answer('listInstances', [
        instance('i1', { name: a(79) + EMOJI + 'fin', customDescription: a(299) + EMOJI + 'fin', serverHost: a(254) + EMOJI + 'x' }),
      ]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByTitle('Partager'));
    await advance();
    await user.click(screen.getByRole('tab', { name: 'Instances' }));
    await user.click(within(document.querySelector('.social-share-modal') as HTMLElement).getByRole('button', { name: /Envoyer$/ }));
    await advance();
    const [[, , body]] = fake.callsOf('socialSend');
    const sent = JSON.parse(body.slice(SHARE_MARKER.length));
    expect([sent.name, sent.description, sent.serverHost]).toEqual([a(79) + EMOJI, a(299) + EMOJI, a(254) + EMOJI]);
  });

  it.each([
    ['the name', { name: a(79) + EMOJI + 'b' }, { name: a(79) + EMOJI }],
    ['the description', { description: a(299) + EMOJI + 'b' }, { description: a(299) + EMOJI }],
    ['the server host', { serverHost: a(254) + EMOJI + 'b' }, { serverHost: a(254) + EMOJI }],
    ['the version', { minecraftVersion: a(39) + EMOJI + 'b' }, { minecraftVersion: a(39) + EMOJI }],
    ['the loader version', { loaderVersion: a(79) + EMOJI + 'b' }, { loaderVersion: a(79) + EMOJI }],
    // A lone surrogate written by another client reads as U+FFFD, never reaches a command alone.
    ['a lone surrogate in the name', { name: 'ab\uD83Dcd' }, { name: 'ab\uFFFDcd' }],
  ])('a received share reads %s by whole characters', (_what, fields, expected) => {
    expect(parse_share_body(received(fields))).toMatchObject(expected);
  });

  it('a received skin share with a lone surrogate in its address reads it as U+FFFD', () => {
    const body = SHARE_MARKER + JSON.stringify({ type: 'skin', name: 'Cape', url: 'https://social.test/\uDE00.png' });
    expect(parse_share_body(body)).toEqual({ type: 'skin', name: 'Cape', url: 'https://social.test/\uFFFD.png' });
  });

  it('a received share with an emoji at character 80 and 300 is imported whole, with its description and host', async () => {
    const body = received({ name: a(79) + EMOJI + 'b', description: a(299) + EMOJI + 'b', serverHost: 'play.example', autoConnect: false });
    const fake = socialFake([msg(7, bob.uuid, body)])
      .answer('createInstance', instance('new-1'))
      .answer('updateInstancePreferences', null)
      .answer('updatePersonalProfile', null);
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByRole('button', { name: 'Ajouter à mes instances' }));
    await advance();
    expect(fake.callsOf('createInstance')[0][0].name).toBe(`${a(79)}${EMOJI} (partagée)`);
    expect(fake.callsOf('updatePersonalProfile')[0][0]).toMatchObject({ description: a(299) + EMOJI, serverHost: 'play.example' });
  });

  it('a library skin named with an emoji at character 40 is sent with its whole name', async () => {
    localStorage.setItem(
      'pellux-skin-library:uuid-me',
      JSON.stringify([{ id: 's1', url: 'data:image/png;base64,AA', variant: 'CLASSIC', active: false, name: a(39) + EMOJI + 'zz' }]),
    );
    const fake = socialFake()
      .answer('listMinecraftSkins', [])
      .answer('listInstances', [])
      .handle('socialSendSkin', () => msg(950, me.uuid, '{}', { kind: 'skin', attachmentUrl: 'https://social.test/u/1.png' }));
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByTitle('Partager'));
    await advance();
    await user.click(screen.getByRole('button', { name: /Steve · Classique/ }));
    await advance();
    expect(fake.callsOf('socialSendSkin')[0][2]).toBe(a(39) + EMOJI);
  });

  it('a received skin named with an emoji at character 40 is stored with it whole', async () => {
    const body = JSON.stringify({ name: a(39) + EMOJI + 'zz', variant: 'CLASSIC' });
    const fake = socialFake([msg(20, bob.uuid, body, { kind: 'skin', attachmentUrl: 'https://social.test/uploads/s.png' })]);
    const { user } = await renderSocial(fake);
    await openBob(user);
    await user.click(screen.getByRole('button', { name: 'Ajouter à ma bibliothèque' }));
    await advance();
    expect(JSON.parse(localStorage.getItem('pellux-skin-library:uuid-me') ?? '[]')[0].name).toBe(a(39) + EMOJI);
  });

  it('a message with an emoji across character 4000 is sent with it whole; the field keeps 4000 characters', async () => {
    const fake = socialFake();
    const { user } = await renderSocial(fake);
    await openBob(user);
    fireEvent.change(field(), { target: { value: a(3999) + EMOJI + EMOJI } });
    expect(field().value).toBe(a(3999) + EMOJI);
    await user.click(screen.getByRole('button', { name: 'Envoyer' }));
    await advance();
    expect(fake.callsOf('socialSend')).toEqual([[me.uuid, bob.uuid, a(3999) + EMOJI]]);
  });

  it('a single emoji is one character: it searches nothing', async () => {
    const { fake } = await renderSocial(socialFake().answer('socialSearch', []));
    fireEvent.change(screen.getByPlaceholderText('Ajouter un joueur Minecraft…'), { target: { value: EMOJI } });
    await advance(1000);
    expect(fake.callsOf('socialSearch')).toEqual([]);
  });

  it('the search field keeps 32 whole characters and searches them', async () => {
    const { fake } = await renderSocial(socialFake().answer('socialSearch', []));
    const search = screen.getByPlaceholderText('Ajouter un joueur Minecraft…') as HTMLInputElement;
    fireEvent.change(search, { target: { value: a(31) + EMOJI + 'bcd' } });
    expect(search.value).toBe(a(31) + EMOJI);
    await advance(300);
    expect(fake.callsOf('socialSearch')).toEqual([[me.uuid, a(31) + EMOJI]]);
  });

  it('an image whose file name has an emoji at character 100 is sent with it whole', async () => {
    const fake = socialFake().handle('socialSendImage', () => msg(901, me.uuid, '', { kind: 'image', attachmentUrl: 'https://social.test/i.png' }));
    const { user } = await renderSocial(fake);
    await openBob(user);
    const input = document.querySelector('.social-compose input[type="file"]') as HTMLInputElement;
    await user.upload(input, new File([pngBytes(4, 4)], `${a(99)}${EMOJI}.png`, { type: 'image/png' }));
    await advance();
    expect(fake.callsOf('socialSendImage')[0][2]).toBe(a(99) + EMOJI);
  });
});
