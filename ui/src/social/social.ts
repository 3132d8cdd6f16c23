// What the social page and the shell's badge share: records as the page reads them, read markers,
// the skin address check, and the share format carried in text messages.
import { isRecord, type LoaderType, type MinecraftInstance, type SocialMessage } from '../records';
import { cutText, wellFormed } from '../text';

export type { FriendEntry, SocialMessage, SocialUser } from '../records';

// ---- Read markers ----

export const READ_MARKER_PREFIX = 'pellux:social:read:';
export const readMarkerKey = (own: string, friend: string) => `${READ_MARKER_PREFIX}${own}:${friend}`;

/** The stored marker as a number; absent, unreadable or not a whole decimal number gives 0. */
export function readMarker(own: string, friend: string): number {
  let text: string | null = null;
  try {
    text = window.localStorage.getItem(readMarkerKey(own, friend));
  } catch {
    return 0;
  }
  if (!text || !/^\d+$/.test(text)) return 0;
  const value = Number(text);
  return Number.isSafeInteger(value) ? value : 0;
}

/** Stores `id` as the friend's marker unless a newer one is stored; true when it was written. */
export function writeMarker(own: string, friend: string, id: string): boolean {
  const current = readMarker(own, friend);
  const next = Number(id);
  if (/^\d+$/.test(id) && Number.isFinite(next) && next <= current) return false;
  try {
    window.localStorage.setItem(readMarkerKey(own, friend), id);
    return true;
  } catch {
    return false;
  }
}

/** The id of the last message of `list` not sent by `own`, if any. */
export function newestFromFriend(list: readonly SocialMessage[], own: string): string | null {
  for (let i = list.length - 1; i >= 0; i -= 1) if (list[i].senderUuid !== own) return list[i].id;
  return null;
}

// ---- Hosts and skin addresses ----

const MOJANG_TEXTURES = 'textures.minecraft.net';
const DEFAULT_SOCIAL = 'https://social.pellux.example';
const DEFAULT_HEAD_AVATAR = 'https://mc-heads.net';

interface PelluxHosts {
  social?: string;
  headAvatar?: string;
}

declare global {
  interface Window {
    /** Service addresses the window shell defines before the page runs. */
    __pelluxHosts?: PelluxHosts;
  }
}

function hostsOf(): PelluxHosts {
  return isRecord(window.__pelluxHosts) ? window.__pelluxHosts : {};
}

function hostName(address: string): string {
  try {
    return new URL(address).hostname.toLowerCase();
  } catch {
    return '';
  }
}

export function socialHost(): string {
  const configured = hostsOf().social;
  return hostName(typeof configured === 'string' && configured ? configured : DEFAULT_SOCIAL);
}

export function headAvatarUrl(name: string, size: number): string {
  const configured = hostsOf().headAvatar;
  const base = (typeof configured === 'string' && configured ? configured : DEFAULT_HEAD_AVATAR).replace(/\/+$/, '');
  return `${base}/avatar/${encodeURIComponent(name)}/${size}`;
}

/** A skin address the page may load: https on Mojang's texture host or the social host, else "". */
export function normalize_skin_url(address: string | null | undefined): string {
  if (!address) return '';
  let text = address;
  const insecure = `http://${MOJANG_TEXTURES}/`;
  if (text.slice(0, insecure.length).toLowerCase() === insecure) text = `https://${text.slice('http://'.length)}`;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return '';
  }
  const host = url.hostname.toLowerCase();
  if (url.protocol !== 'https:') return '';
  return host === MOJANG_TEXTURES || host === socialHost() ? url.href : '';
}

/** True for an address on Mojang's texture host, which the social core does not serve. */
export function isMojangTexture(address: string): boolean {
  return hostName(address) === MOJANG_TEXTURES;
}

// ---- Shares ----

export const SHARE_MARKER = '[[PELLUX_SHARE_V1]]';
const LOADERS = ['vanilla', 'fabric', 'forge', 'neoforge', 'quilt'];

/** A received instance share as the page takes it: every key of its type, else absent or null. */
export interface SharedInstance {
  type: 'instance';
  name: string;
  minecraftVersion: string;
  loader: LoaderType;
  loaderVersion: string | null;
  description?: string;
  serverHost?: string;
  serverPort: number | null;
  memoryMinMb: number | null;
  memoryMaxMb: number | null;
  autoConnect?: boolean;
  preservePersonalFiles?: boolean;
  sourceProfileId: string | null;
  sourceProfileVersion: string | null;
}

export interface SharedSkin {
  type: 'skin';
  name: string;
  url: string;
  variant?: string;
}

export type Share = SharedInstance | SharedSkin;

// Any client of the service can write a share: a value of the wrong kind must neither reach a
// view (an object there stops the page) nor a command (which refuses it after the instance exists).
const MAX_PORT = 65535;
// The smallest memory the instance preferences accept, and the largest they can store.
const MIN_MEMORY_MB = 512;
const MAX_MEMORY_MB = 0xffffffff;

const textOf = (value: unknown, limit: number): string | undefined =>
  typeof value === 'string' ? cutText(value, limit) : undefined;

const wholeIn = (value: unknown, min: number, max: number): number | null =>
  typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max ? value : null;

const flagOf = (value: unknown): boolean | undefined => (typeof value === 'boolean' ? value : undefined);

/** The share's typed keys; keys without a value are left out, so "has the key" tests still hold. */
function readInstanceShare(value: Record<string, unknown>, loader: LoaderType): SharedInstance {
  const share: SharedInstance = {
    type: 'instance',
    name: cutText(value.name as string, 80),
    minecraftVersion: cutText(value.minecraftVersion as string, 40),
    loader,
    loaderVersion: textOf(value.loaderVersion, 80) ?? null,
    serverPort: wholeIn(value.serverPort, 1, MAX_PORT),
    memoryMinMb: null,
    memoryMaxMb: null,
    sourceProfileId: typeof value.sourceProfileId === 'string' ? value.sourceProfileId : null,
    sourceProfileVersion: typeof value.sourceProfileVersion === 'string' ? value.sourceProfileVersion : null,
  };
  const description = textOf(value.description, 300);
  if (description !== undefined) share.description = description;
  const serverHost = textOf(value.serverHost, 255);
  if (serverHost !== undefined) share.serverHost = serverHost;
  // Memory goes as a pair the preferences accept, or not at all: half of it would be refused.
  const min = wholeIn(value.memoryMinMb, MIN_MEMORY_MB, MAX_MEMORY_MB);
  const max = wholeIn(value.memoryMaxMb, MIN_MEMORY_MB, MAX_MEMORY_MB);
  if (min !== null && max !== null && min <= max) {
    share.memoryMinMb = min;
    share.memoryMaxMb = max;
  }
  const autoConnect = flagOf(value.autoConnect);
  if (autoConnect !== undefined) share.autoConnect = autoConnect;
  const preserve = flagOf(value.preservePersonalFiles);
  if (preserve !== undefined) share.preservePersonalFiles = preserve;
  return share;
}

/** The share a text body carries, or null: the marker must start the body and JSON an object. */
export function parse_share_body(body: string): Share | null {
  if (typeof body !== 'string' || !body.startsWith(SHARE_MARKER)) return null;
  let value: unknown;
  try {
    value = JSON.parse(body.slice(SHARE_MARKER.length));
  } catch {
    return null;
  }
  if (!isRecord(value)) return null;
  if (
    value.type === 'instance' &&
    typeof value.name === 'string' &&
    typeof value.minecraftVersion === 'string' &&
    typeof value.loader === 'string' &&
    LOADERS.includes(value.loader)
  )
    return readInstanceShare(value, value.loader as LoaderType);
  if (value.type === 'skin' && typeof value.name === 'string' && typeof value.url === 'string') {
    const skin: SharedSkin = { type: 'skin', name: cutText(value.name, 40), url: wellFormed(value.url) };
    if (typeof value.variant === 'string') skin.variant = value.variant;
    return skin;
  }
  return null;
}

/** Name and variant of a skin message; a body that is not a JSON object counts as `{}`. */
export function parse_skin_message_body(body: string): { name: string; variant: 'SLIM' | 'CLASSIC' } {
  let value: unknown = {};
  if (body) {
    try {
      value = JSON.parse(body);
    } catch {
      value = {};
    }
  }
  const v = isRecord(value) ? value : {};
  const name = typeof v.name === 'string' && v.name ? v.name : 'Skin Minecraft';
  return { name: cutText(name, 40), variant: skinVariant(v.variant) };
}

export function skinVariant(value: unknown): 'SLIM' | 'CLASSIC' {
  return String(value ?? '').toUpperCase() === 'SLIM' ? 'SLIM' : 'CLASSIC';
}

const nullable = <T,>(value: T | null | undefined): T | null => (value === undefined ? null : value);

/** The share body of an instance, keys in their written order. */
export function instanceShareBody(instance: MinecraftInstance): string {
  const share: Record<string, unknown> = {
    type: 'instance',
    name: cutText(instance.name, 80),
    minecraftVersion: instance.minecraftVersion,
    loader: instance.loader,
    loaderVersion: nullable(instance.loaderVersion),
  };
  if (instance.customDescription) share.description = cutText(instance.customDescription, 300);
  if (instance.serverHost) share.serverHost = cutText(instance.serverHost, 255);
  share.serverPort = nullable(instance.serverPort);
  share.memoryMinMb = nullable(instance.memoryMinMb);
  share.memoryMaxMb = nullable(instance.memoryMaxMb);
  share.autoConnect = instance.autoConnect === true;
  share.preservePersonalFiles = instance.preservePersonalFiles === true;
  share.sourceProfileId = nullable(instance.sourceProfileId);
  share.sourceProfileVersion = nullable(instance.sourceProfileVersion);
  return SHARE_MARKER + JSON.stringify(share);
}
