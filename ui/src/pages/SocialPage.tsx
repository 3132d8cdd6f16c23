import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Virtuoso } from 'react-virtuoso';
import { raiseWindowEvent, WINDOW_EVENTS } from '../bridge/windowEvents';
import { DrawFault, MESSAGE_FAULT_TEXT } from '../components/DrawFault';
import { keepIfSame, onFirstClick, useAliveRef, useLatest } from '../hooks';
import { dataUrlVerdict, IMAGE_TOO_LARGE, PICTURE_FORMATS } from '../images';
import { errorText, type CreateInstanceInput, type MinecraftInstance } from '../records';
import { instancesStore } from '../stores';
import {
  decodeSkinImage,
  isSlim,
  newEntry,
  newLocalId,
  readFileAsDataUrl,
  readLibrary,
  updateLibrary,
  type SkinLibraryEntry,
} from '../skins/library';
import { useReducedMotion } from '../skins/useReducedMotion';
import { ShareChooser, skinData, SocialAvatar, SocialSkinPreview, type ChooserState, type ShareTab } from '../social/SocialParts';
import { answerCache } from '../social/answerCache';
import { SocialPicture } from '../social/SocialPicture';
import { useListEnd } from '../social/listEnd';
import {
  instanceShareBody,
  newestFromFriend,
  normalize_skin_url,
  parse_share_body,
  parse_skin_message_body,
  skinVariant,
  writeMarker,
  type FriendEntry,
  type Share,
  type SharedInstance,
  type SocialMessage,
  type SocialUser,
} from '../social/social';
import '../social/social.css';
import { cutText } from '../text';
import type { ActiveAccountProps } from './accountPage';

const POLL_MS = 1500;
const SEARCH_DELAY_MS = 300;
const MAX_TEXT = 4000;
const MAX_IMAGE_BYTES = 8 * 1024 * 1024;
const INVALID_IMAGE = 'Image invalide';

/** Appends the messages whose ids are not shown yet. */
function appendNew(list: SocialMessage[], more: readonly SocialMessage[]): SocialMessage[] {
  const shown = new Set(list.map((m) => m.id));
  const fresh = more.filter((m) => !shown.has(m.id));
  return fresh.length ? [...list, ...fresh] : list;
}

/** The chooser's skins: stored entries then profile skins, the first of each `id` (else `url`) kept. */
function chooserSkins(stored: SkinLibraryEntry[], profile: SkinLibraryEntry[]): SkinLibraryEntry[] {
  const seen = new Set<string>();
  return [...stored, ...profile].filter((skin) => {
    const key = String(skin.id || skin.url);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

const has = (share: object, key: string) => Object.prototype.hasOwnProperty.call(share, key);

/** Who set the error line: the sign-in, the friend refresh, or an action of the player. */
type BannerSource = 'signin' | 'friends' | 'action';
interface Banner {
  text: string;
  from: BannerSource;
}

/** What a message row can do: one object for the whole visit, so that rows keep their props. */
interface RowActions {
  addSkin: (messageId: string, address: string, name: string, variant: string) => void;
  importInstance: (messageId: string, share: SharedInstance) => void;
  /** A friend's picture and a skin texture as data URLs, asked of the core once per visit. */
  picture: (url: string) => Promise<string>;
  skin: (url: string) => Promise<string>;
}

interface RowProps {
  message: SocialMessage;
  mine: boolean;
  friendName: string;
  friendSkinUrl: string | null | undefined;
  isAdded: boolean;
  isImporting: boolean;
  actions: RowActions;
}

/** A message's content. Its body is read once per message, not each time the row draws. */
function Bubble({ message, mine, friendName, isAdded, isImporting, actions }: Omit<RowProps, 'friendSkinUrl'>): ReactNode {
  const skin = useMemo(() => (message.kind === 'skin' ? parse_skin_message_body(message.body) : null), [message]);
  const share: Share | null = useMemo(() => parse_share_body(message.body), [message]);
  const by = mine ? 'vous' : friendName;
  if (message.kind === 'image' && message.attachmentUrl) return <SocialPicture url={message.attachmentUrl} load={actions.picture} />;
  if (skin && message.attachmentUrl) {
    const address = message.attachmentUrl;
    return (
      <div className="social-share-card skin-card social-skin-share">
        <SocialSkinPreview url={address} variant={skin.variant} load={actions.skin} />
        <b>{skin.name}</b>
        <small>Skin Minecraft · {isSlim(skin.variant) ? 'Alex' : 'Steve'}</small>
        <small>Partagé par {by}</small>
        {!mine && (
          <button type="button" disabled={isAdded} onClick={onFirstClick(() => actions.addSkin(message.id, address, skin.name, skin.variant))}>
            {isAdded ? '✓ Ajouté' : 'Ajouter à ma bibliothèque'}
          </button>
        )}
      </div>
    );
  }
  if (share?.type === 'skin') {
    const address = normalize_skin_url(share.url);
    const variant = skinVariant(share.variant);
    return (
      <div className="social-share-card skin-card social-skin-share">
        {address && <SocialSkinPreview url={address} variant={variant} load={actions.skin} />}
        <b>{share.name}</b>
        <small>Skin Minecraft</small>
        {!mine && address && (
          <button type="button" disabled={isAdded} onClick={onFirstClick(() => actions.addSkin(message.id, share.url, share.name, variant))}>
            {isAdded ? '✓ Ajouté' : 'Ajouter à ma bibliothèque'}
          </button>
        )}
      </div>
    );
  }
  if (share?.type === 'instance') {
    const loaderLine = share.loaderVersion ? `${share.loader} ${share.loaderVersion}` : share.loader;
    return (
      <div className="social-share-card instance-card">
        <div className="social-instance-preview">
          <span className="social-share-icon" aria-hidden="true">
            ◫
          </span>
          <span>{share.loader}</span>
        </div>
        <b>{share.name}</b>
        <small>
          Minecraft {share.minecraftVersion} · {loaderLine}
        </small>
        {share.description && <p>{share.description}</p>}
        {!mine && (
          <button type="button" disabled={isAdded || isImporting} onClick={onFirstClick(() => actions.importInstance(message.id, share))}>
            {isAdded ? '✓ Ajoutée' : 'Ajouter à mes instances'}
          </button>
        )}
      </div>
    );
  }
  return <span className="social-text">{message.body}</span>;
}

// A row draws again only when its own props change: a poll that brings nothing, or a new friend
// list, leaves a long conversation alone.
const MessageRow = memo(function MessageRow({ message, mine, friendName, friendSkinUrl, ...rest }: RowProps) {
  return (
    <div className={`social-message-row ${mine ? 'mine' : 'theirs'}`}>
      {!mine && <SocialAvatar name={friendName} skinUrl={friendSkinUrl} size={30} />}
      <div className="social-msg">
        {!mine && <small className="social-msg-author">{friendName}</small>}
        {/* A message the page cannot draw takes its own bubble, not the conversation. */}
        <DrawFault text={MESSAGE_FAULT_TEXT}>
          <Bubble message={message} mine={mine} friendName={friendName} {...rest} />
        </DrawFault>
        <small className="social-msg-time">{typeof message.createdAt === 'string' ? message.createdAt.slice(11, 16) : ''}</small>
      </div>
    </div>
  );
});

interface MessageListProps {
  messages: SocialMessage[];
  uuid: string;
  friendName: string;
  friendSkinUrl: string | null | undefined;
  added: Record<string, true>;
  importing: Record<string, true>;
  actions: RowActions;
  reducedMotion: boolean;
}

const messageKey = (_: number, message: SocialMessage) => message.id;
const ListEnd = () => <div className="social-messages-end" />;
const LIST_PARTS = { Footer: ListEnd };
// Drawn past the edges of the view, so that a short scroll shows rows already laid out.
const MARGIN_PX = { top: 600, bottom: 600 };
// The list writes `outline: none` on its scroller, which takes the keyboard focus: the page's own
// focus ring shows instead.
const SCROLLER_STYLE = { outline: undefined };

// Only the rows in and near the view are in the document, whatever their heights: a long
// conversation costs what is shown, not its length. The list opens at its end, stays there while
// rows grow until the player scrolls away, keeps his reading place while rows above it change, and
// goes to the end when the number of messages changes.
// Drawn again only when the list, a mark or the friend changes, not with the rest of the page.
const MessageList = memo(function MessageList({ messages, uuid, added, importing, reducedMotion, ...friend }: MessageListProps) {
  const { listRef, scrollerRef, followOutput, totalListHeightChanged } = useListEnd(reducedMotion);
  return (
    <Virtuoso
      ref={listRef}
      className="social-messages"
      style={SCROLLER_STYLE}
      data={messages}
      computeItemKey={messageKey}
      initialTopMostItemIndex={{ index: 'LAST', align: 'end' }}
      followOutput={followOutput}
      scrollerRef={scrollerRef}
      totalListHeightChanged={totalListHeightChanged}
      increaseViewportBy={MARGIN_PX}
      components={LIST_PARTS}
      itemContent={(_, message) => (
        <MessageRow
          message={message}
          mine={message.senderUuid === uuid}
          isAdded={added[message.id] === true}
          isImporting={importing[message.id] === true}
          {...friend}
        />
      )}
    />
  );
});

/** The player's friends, requests and conversations on the maker's social service. */
export function SocialPage({ account }: ActiveAccountProps) {
  if (!account) {
    return (
      <section className="social-empty">
        <h1>Pellux Social</h1>
        <p>Connecte d’abord ton compte Microsoft/Minecraft dans l’onglet Comptes.</p>
      </section>
    );
  }
  return <SocialClient key={account.uuid} uuid={account.uuid} username={account.username} skinUrl={account.skinUrl} />;
}

function SocialClient({ uuid, username, skinUrl }: { uuid: string; username: string; skinUrl?: string | null }) {
  const alive = useAliveRef();
  const reducedMotion = useReducedMotion();
  const [me, setMe] = useState<SocialUser | null>(null);
  const [friends, setFriends] = useState<FriendEntry[]>([]);
  const [selected, setSelected] = useState<SocialUser | null>(null);
  const [messages, setMessages] = useState<SocialMessage[]>([]);
  const [search, setSearch] = useState('');
  const [results, setResults] = useState<SocialUser[]>([]);
  const [draft, setDraft] = useState('');
  const [banner, setBanner] = useState<Banner | null>(null);
  const [chooser, setChooser] = useState<ChooserState | null>(null);
  const [tab, setTab] = useState<ShareTab>('skins');
  const [added, setAdded] = useState<Record<string, true>>({});
  // Shares and imports under way: a second press before the answer would send or create twice.
  const [importing, setImporting] = useState<Record<string, true>>({});
  // One share goes out at a time: the ref stops a second press of the same render, the state
  // shows the chooser waiting.
  const sharing = useRef(false);
  const [shareSending, setShareSending] = useState(false);
  const chooserOpenings = useRef(0);
  const createdFor = useRef(new Map<string, string>());
  const lastId = useRef('');
  const polling = useRef(false);
  const conversation = useRef('');
  const searchRun = useRef(0);
  const imageInput = useRef<HTMLInputElement>(null);
  // Each opening's answer lays the list out anew, at its end.
  const [opening, setOpening] = useState(0);
  const friendUuid = selected?.uuid ?? '';
  const selectedRef = useLatest(friendUuid);

  // An action's failure shows until the player closes it: the sign-in and the friend refresh of
  // every poll clear only the line they set themselves, and never cover another's.
  const showError = useCallback((text: string, from: BannerSource = 'action') => {
    setBanner((shown) => (from !== 'action' && shown && shown.from !== from ? shown : { text, from }));
  }, []);
  const clearError = useCallback((from: BannerSource) => {
    setBanner((shown) => (shown?.from === from ? null : shown));
  }, []);
  const setError = (text: string) => showError(text);

  const refreshFriends = useCallback(async () => {
    try {
      const list = await window.launcher.socialFriends(uuid);
      if (!alive.current) return;
      // An unchanged list keeps its state, so a poll that finds nothing new draws nothing.
      setFriends((shown) => keepIfSame(shown, list));
      clearError('friends');
    } catch (e) {
      if (alive.current) showError(errorText(e), 'friends');
    }
  }, [uuid, alive, showError, clearError]);

  const markRead = useCallback(
    (list: readonly SocialMessage[], friend: string) => {
      const id = newestFromFriend(list, uuid);
      if (id !== null && writeMarker(uuid, friend, id)) raiseWindowEvent(WINDOW_EVENTS.socialRead);
    },
    [uuid],
  );

  // Sign-in once per account (this view is keyed by the account).
  useEffect(() => {
    window.launcher.socialLogin().then(
      (user) => {
        if (!alive.current) return;
        setMe(user);
        clearError('signin');
        void refreshFriends();
      },
      (e) => {
        if (alive.current) showError(errorText(e), 'signin');
      },
    );
  }, [alive, uuid, username, refreshFriends, showError, clearError]);

  // Search 300 ms after the last key; an older search's answer is dropped.
  useEffect(() => {
    const run = ++searchRun.current;
    const timer = window.setTimeout(() => {
      const q = search.trim();
      // Two characters, counted whole: one emoji is two UTF-16 units.
      if ([...q].length < 2) {
        setResults([]);
        return;
      }
      window.launcher.socialSearch(uuid, cutText(q, 32)).then(
        (list) => {
          if (alive.current && run === searchRun.current) setResults(list);
        },
        (e) => {
          if (alive.current && run === searchRun.current) showError(errorText(e));
        },
      );
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search, uuid, alive, showError]);

  // Opening a conversation: the whole history replaces the list.
  useEffect(() => {
    lastId.current = '';
    setMessages([]);
    const key = friendUuid;
    conversation.current = key;
    if (!key) return;
    window.launcher.socialMessages(uuid, key, null).then(
      (answer) => {
        if (!alive.current || conversation.current !== key) return;
        const list = answer;
        setMessages(list);
        setOpening((n) => n + 1);
        if (list.length) lastId.current = list[list.length - 1].id;
        markRead(list, key);
      },
      () => {},
    );
  }, [uuid, friendUuid, alive, markRead]);

  // Polling every 1500 ms and on each realtime message event, for as long as this conversation is open.
  useEffect(() => {
    let stopped = false;
    let source: EventSource | null = null;
    const poll = async () => {
      if (stopped || polling.current) return;
      polling.current = true;
      try {
        await refreshFriends();
        const key = selectedRef.current;
        if (stopped || !key) return;
        const answer = await window.launcher.socialMessages(uuid, key, lastId.current || null);
        if (stopped || !alive.current || conversation.current !== key) return;
        const list = answer;
        if (!list.length) return;
        setMessages((shown) => appendNew(shown, list));
        // The history, come before the opening's answer: the list lays it out anew, at its end.
        if (!lastId.current) setOpening((n) => n + 1);
        lastId.current = list[list.length - 1].id;
        markRead(list, key);
      } catch {
        // The next poll tries again.
      } finally {
        polling.current = false;
      }
    };
    const timer = window.setInterval(() => void poll(), POLL_MS);
    window.launcher.socialRealtimeUrl(uuid).then(
      (address) => {
        if (stopped || typeof address !== 'string' || !address || typeof EventSource === 'undefined') return;
        source = new EventSource(address);
        source.addEventListener('message', () => void poll());
      },
      () => {},
    );
    return () => {
      // A poll still running ends on its own and clears the running mark; none starts beside it.
      stopped = true;
      window.clearInterval(timer);
      source?.close();
    };
  }, [uuid, friendUuid, alive, refreshFriends, markRead, selectedRef]);

  const appendSent = (to: string, message: SocialMessage) => {
    if (!alive.current || conversation.current !== to) return;
    setMessages((shown) => appendNew(shown, [message]));
  };

  const sendBody = async (body: string, restore: string | null) => {
    const to = friendUuid;
    if (!to) return;
    try {
      appendSent(to, await window.launcher.socialSend(uuid, to, body));
    } catch (e) {
      if (!alive.current) return;
      setError(errorText(e));
      if (restore !== null) setDraft((current) => (current === '' ? restore : current));
    }
  };

  const sendText = () => {
    const typed = draft;
    const text = cutText(typed.trim(), MAX_TEXT);
    if (!text || !friendUuid) return;
    setDraft('');
    void sendBody(text, typed);
  };

  const sendImage = async (file: File | undefined) => {
    const to = friendUuid;
    if (!file || !to) return;
    if (file.size > MAX_IMAGE_BYTES) {
      setError('Image trop lourde (8 Mo max).');
      return;
    }
    try {
      const data = await readFileAsDataUrl(file);
      // Judged by its bytes: the name says nothing of a picture cut short or too large to draw.
      const verdict = await dataUrlVerdict(data, PICTURE_FORMATS);
      if (verdict !== 'whole') throw new Error(verdict === 'too-large' ? IMAGE_TOO_LARGE : INVALID_IMAGE);
      appendSent(to, await window.launcher.socialSendImage(uuid, to, cutText(file.name, 100), data));
    } catch (e) {
      if (alive.current) setError(errorText(e));
    }
  };

  const friendAction = (action: Promise<unknown>, after?: () => void) =>
    action.then(
      () => {
        if (!alive.current) return;
        after?.();
        void refreshFriends();
      },
      () => {},
    );

  const openChooser = () => {
    const id = ++chooserOpenings.current;
    setChooser({ id, loading: true, skins: [], instances: [] });
    const orEmpty = <T,>(p: Promise<T[]>) => p.catch((): T[] => []);
    void Promise.all([orEmpty(window.launcher.listMinecraftSkins()), orEmpty(instancesStore.refresh())]).then(
      ([skins, instances]) => {
        if (!alive.current) return;
        setChooser((state) =>
          state?.id === id
            ? {
                id,
                loading: false,
                skins: chooserSkins(readLibrary(uuid), skins),
                instances,
              }
            : state,
        );
      },
    );
  };

  // A send closes the chooser it was chosen in; one closed and opened again meanwhile stays open.
  const closeChooser = (id: number) => {
    if (alive.current) setChooser((state) => (state?.id === id ? null : state));
  };

  const startShare = (): boolean => {
    if (sharing.current) return false;
    sharing.current = true;
    setShareSending(true);
    return true;
  };

  const endShare = () => {
    sharing.current = false;
    if (alive.current) setShareSending(false);
  };

  const sendSkin = async (skin: SkinLibraryEntry, chosenIn: number) => {
    const to = friendUuid;
    if (!startShare()) return;
    try {
      const answer = await window.launcher.socialSendSkin(
        uuid,
        to,
        cutText(skin.name || 'Skin Minecraft', 40),
        skin.variant ? String(skin.variant) : 'CLASSIC',
        skin.url,
      );
      appendSent(to, answer);
      closeChooser(chosenIn);
    } catch (e) {
      if (alive.current) setError(errorText(e));
    } finally {
      endShare();
    }
  };

  const shareInstance = async (instance: MinecraftInstance, chosenIn: number) => {
    if (!startShare()) return;
    try {
      await sendBody(instanceShareBody(instance), null);
    } finally {
      endShare();
    }
    closeChooser(chosenIn);
  };

  const markAdded = (id: string) => {
    if (alive.current) setAdded((marks) => ({ ...marks, [id]: true }));
  };

  const addSkin = async (messageId: string, address: string, name: string, variant: string) => {
    try {
      const data = await skinData(address);
      if (typeof data !== 'string') throw new Error('Skin illisible');
      await decodeSkinImage(data);
      let wrote = false;
      updateLibrary(uuid, (stored) => {
        if (stored.some((e) => e.url === data && String(e.variant ?? '').toUpperCase() === variant)) return stored;
        wrote = true;
        return [...stored, newEntry({ id: newLocalId('social-'), url: data, variant, name: cutText(name, 40), resolution: 64 })];
      });
      markAdded(messageId);
      if (wrote) raiseWindowEvent(WINDOW_EVENTS.skinsChanged);
    } catch (e) {
      if (alive.current) setError(errorText(e));
    }
  };

  const importInstance = async (messageId: string, share: SharedInstance) => {
    if (importing[messageId]) return;
    setImporting((marks) => ({ ...marks, [messageId]: true }));
    let made = false;
    try {
      // A press after a failed update finishes the instance made before, rather than making another.
      let id = createdFor.current.get(messageId);
      made = id === undefined;
      if (id === undefined) {
        const input: CreateInstanceInput = {
          name: cutText(`${share.name} (partagée)`, 100),
          minecraftVersion: cutText(share.minecraftVersion, 40),
          loader: share.loader,
        };
        if (share.loaderVersion !== null) input.loaderVersion = cutText(share.loaderVersion, 80);
        id = (await window.launcher.createInstance(input)).id;
        createdFor.current.set(messageId, id);
      }
      if (share.memoryMinMb || share.memoryMaxMb || has(share, 'autoConnect') || has(share, 'preservePersonalFiles')) {
        await window.launcher.updateInstancePreferences({
          id,
          memoryMinMb: share.memoryMinMb ?? null,
          memoryMaxMb: share.memoryMaxMb ?? null,
          autoConnect: share.autoConnect === true,
          preservePersonalFiles: share.preservePersonalFiles !== false,
        });
      }
      if (share.description || share.serverHost || share.serverPort || has(share, 'autoConnect')) {
        await window.launcher.updatePersonalProfile({
          id,
          pinned: false,
          description: share.description ?? null,
          banner: null,
          accent: null,
          serverHost: share.serverHost ?? null,
          serverPort: share.serverPort ?? null,
          autoConnect: share.autoConnect ?? null,
        });
      }
      markAdded(messageId);
      raiseWindowEvent(WINDOW_EVENTS.instancesChanged);
    } catch (e) {
      if (!alive.current) return;
      setError(errorText(e));
      if (made && createdFor.current.has(messageId)) raiseWindowEvent(WINDOW_EVENTS.instancesChanged);
    } finally {
      if (alive.current) setImporting(({ [messageId]: _, ...rest }) => rest);
    }
  };

  // Rows call the latest actions through one object made once, so their props stay the same.
  const rowWork = useLatest({ addSkin, importInstance });
  const rowActions = useMemo<RowActions>(
    () => ({
      addSkin: (messageId, address, name, variant) => void rowWork.current.addSkin(messageId, address, name, variant),
      importInstance: (messageId, share) => void rowWork.current.importInstance(messageId, share),
      picture: answerCache((url) => window.launcher.socialImageAddress(url)),
      skin: answerCache(skinData),
    }),
    [rowWork],
  );

  const incoming = friends.filter((f) => f.status === 'pending' && f.direction === 'incoming');
  const accepted = friends.filter((f) => f.status === 'accepted');
  const shownName = me?.username ?? username;

  return (
    <section className="social-page">
      <header className="social-title">
        <div>
          <h1>Pellux Social</h1>
          <p>Amis, messages et partages avec ton identité Minecraft.</p>
        </div>
        <div className="social-me">
          <SocialAvatar name={shownName} skinUrl={me?.skinUrl ?? skinUrl} size={42} />
          <div>
            <b>{shownName}</b>
            <small className="social-me-status">{me ? '● En ligne' : 'Connexion…'}</small>
          </div>
        </div>
      </header>
      {banner && (
        <div className="social-error" role="alert">
          <span>{banner.text}</span>
          <button type="button" aria-label="Fermer" onClick={() => setBanner(null)}>
            ×
          </button>
        </div>
      )}
      <div className="social-layout">
        <aside className="social-left">
          <input
            type="text"
            className="social-search"
            value={search}
            aria-label="Ajouter un joueur Minecraft"
            placeholder="Ajouter un joueur Minecraft…"
            onChange={(e) => setSearch(cutText(e.target.value, 32))}
          />
          {results.length > 0 && (
            <div className="social-results">
              {results.map((user) => (
                <div key={user.uuid} className="social-result">
                  <SocialAvatar name={user.username} skinUrl={user.skinUrl} size={36} />
                  <span>{user.username}</span>
                  <button
                    type="button"
                    aria-label={`Ajouter ${user.username}`}
                    onClick={() =>
                      void friendAction(window.launcher.socialFriendRequest(uuid, user.uuid), () => {
                        setSearch('');
                        setResults([]);
                      })
                    }
                  >
                    +
                  </button>
                </div>
              ))}
            </div>
          )}
          {incoming.length > 0 && (
            <div className="social-pending-block">
              <h3>DEMANDES {incoming.length}</h3>
              {incoming.map(({ user }) => (
                <div key={user.uuid} className="social-friend social-request">
                  <SocialAvatar name={user.username} skinUrl={user.skinUrl} size={38} />
                  <span>
                    <b>{user.username}</b>
                    <small>Veut devenir ton ami</small>
                  </span>
                  <span className="social-request-actions">
                    <button type="button" title="Accepter" onClick={() => void friendAction(window.launcher.socialFriendAccept(uuid, user.uuid))}>
                      ✓
                    </button>
                    <button type="button" title="Refuser" onClick={() => void friendAction(window.launcher.socialFriendRemove(uuid, user.uuid))}>
                      ×
                    </button>
                  </span>
                </div>
              ))}
            </div>
          )}
          <h3>AMIS</h3>
          {accepted.length === 0 ? (
            <p className="social-muted">Aucun ami pour le moment.</p>
          ) : (
            accepted.map(({ user }) => (
              <button
                key={user.uuid}
                type="button"
                className={user.uuid === friendUuid ? 'social-friend active' : 'social-friend'}
                onClick={() => setSelected({ ...user })}
              >
                <SocialAvatar name={user.username} skinUrl={user.skinUrl} size={38} />
                <span>
                  <b>{user.username}</b>
                  <small>{user.online ? '● En ligne' : 'Hors ligne'}</small>
                </span>
              </button>
            ))
          )}
        </aside>
        <div className="social-chat">
          {selected ? (
            <>
              <div className="social-chat-head">
                <SocialAvatar name={selected.username} skinUrl={selected.skinUrl} size={42} />
                <div className="social-chat-user">
                  <b>{selected.username}</b>
                  <small>{selected.online ? '● En ligne' : 'Hors ligne'}</small>
                </div>
                <button
                  type="button"
                  className="social-remove"
                  onClick={() =>
                    void window.launcher.socialFriendRemove(uuid, selected.uuid).then(
                      () => {
                        if (!alive.current) return;
                        setSelected(null);
                        void refreshFriends();
                      },
                      () => {},
                    )
                  }
                >
                  Retirer
                </button>
              </div>
              <MessageList
                key={opening}
                messages={messages}
                uuid={uuid}
                friendName={selected.username}
                friendSkinUrl={selected.skinUrl}
                added={added}
                importing={importing}
                actions={rowActions}
                reducedMotion={reducedMotion}
              />
              <div className="social-compose">
                <button type="button" className="social-plus" title="Partager" aria-label="Partager" onClick={openChooser}>
                  <span aria-hidden="true">＋</span>
                </button>
                {/* A real button, reached by Tab; the input only opens the file chooser. */}
                <button
                  type="button"
                  className="social-camera"
                  title="Envoyer une capture"
                  aria-label="Envoyer une capture"
                  onClick={() => imageInput.current?.click()}
                >
                  <span aria-hidden="true">▧</span>
                </button>
                <input
                  ref={imageInput}
                  type="file"
                  accept="image/png,image/jpeg,image/webp"
                  hidden
                  onChange={(e) => {
                    const file = e.target.files?.[0];
                    e.target.value = '';
                    void sendImage(file);
                  }}
                />
                <textarea
                  value={draft}
                  aria-label={`Message à ${selected.username}`}
                  placeholder={`Message à ${selected.username}`}
                  onChange={(e) => setDraft(cutText(e.target.value, MAX_TEXT))}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' && !e.shiftKey) {
                      e.preventDefault();
                      sendText();
                    }
                  }}
                />
                <button type="button" onClick={sendText}>
                  Envoyer
                </button>
              </div>
            </>
          ) : (
            <div className="social-placeholder">
              <b>Pellux Social</b>
              <p>Sélectionne un ami pour commencer à discuter.</p>
            </div>
          )}
        </div>
      </div>
      {chooser && selected && (
        <ShareChooser
          friendName={selected.username}
          state={chooser}
          sending={shareSending}
          tab={tab}
          onTab={setTab}
          onClose={() => setChooser(null)}
          onSkin={(skin) => void sendSkin(skin, chooser.id)}
          onInstance={(instance) => void shareInstance(instance, chooser.id)}
        />
      )}
    </section>
  );
}
