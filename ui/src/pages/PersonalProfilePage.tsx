import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { Field, TextField } from '../components/Field';
import { ModsCard } from '../components/content/ModsCard';
import { OptionsTransferCard } from '../components/content/OptionsTransferCard';
import { ResourcePacksCard } from '../components/content/ResourcePacksCard';
import { ScreenshotsCard } from '../components/content/ScreenshotsCard';
import { PlayButton } from '../components/GameRun';
import { SecondSessionPicker } from '../components/SecondSessionPicker';
import { StableLabel } from '../components/StableLabel';
import { useAliveRef, useSingleRun } from '../hooks';
import { errorText, type MinecraftInstance } from '../records';
import { wholeImage } from '../skins/library';
import { instancesStore } from '../stores';
import {
  BANNER_MAX_BYTES,
  checkedPort,
  DEFAULT_ACCENT,
  editorFromInstance,
  personalPlayTimeText,
  personalProfileInput,
  readImageFile,
  serverPill,
  type PersonalEditor,
  type ProfileAction,
} from './profilePages';
import './profile.css';

export interface PersonalProfilePageProps {
  instanceId: string;
  /** Reloads the shell's pinned instances after a change on this page. */
  onReloadPinned: () => void | Promise<void>;
  /** Opens the instances page (after an unpin). */
  onOpenInstances: () => void;
}

/** How long a server check may take before the server counts as unreachable. */
export const SERVER_CHECK_TIMEOUT_MS = 6500;
const OFFLINE_TEXT = 'Hors ligne / inaccessible';
const CHECKING_TEXT = 'Vérification…';

const SAVE_LABEL = 'Enregistrer';
const SAVE_BUSY = 'Enregistrement…';

const EMPTY_EDITOR: PersonalEditor = {
  description: '',
  accent: DEFAULT_ACCENT,
  banner: null,
  host: '',
  port: '',
  autoConnect: false,
};

/** A pinned personal instance's own page; each instance gets a fresh page. */
export function PersonalProfilePage(props: PersonalProfilePageProps) {
  return <PersonalProfileView key={props.instanceId} {...props} />;
}

function PersonalProfileView({ instanceId, onReloadPinned, onOpenInstances }: PersonalProfilePageProps) {
  const alive = useAliveRef();
  const once = useSingleRun();
  const [instance, setInstance] = useState<MinecraftInstance | null>(null);
  const [editor, setEditor] = useState<PersonalEditor>(EMPTY_EDITOR);
  const [checkText, setCheckText] = useState('');
  const [busy, setBusy] = useState(false);
  // Each check and each edit of the address moves this on: an older check's answer is then dropped.
  const checkRun = useRef(0);

  const fill = useCallback((found: MinecraftInstance) => {
    setEditor(editorFromInstance(found));
    if (!found.serverHost) {
      checkRun.current += 1;
      setCheckText('');
    }
  }, []);

  const load = useCallback(async () => {
    try {
      const list = await instancesStore.refresh();
      if (!alive.current) return;
      const found = list.find((entry) => entry.id === instanceId) ?? null;
      setInstance(found);
      if (found) fill(found);
    } catch {
      // The page stays as it was.
    }
  }, [alive, fill, instanceId]);

  useEffect(() => {
    void load();
  }, [load]);

  const edit = (change: Partial<PersonalEditor>) => setEditor((current) => ({ ...current, ...change }));

  const send = (action: ProfileAction): Promise<MinecraftInstance> =>
    window.launcher.updatePersonalProfile(personalProfileInput(instanceId, editor, action));

  // Save and play share one run, as they share the busy flag: a press while one runs sends nothing.
  const save = () =>
    once('profile', async () => {
      setBusy(true);
      try {
        const updated = await send('save');
        if (!alive.current) return;
        if (updated) setInstance(updated);
        await onReloadPinned();
      } catch (failure) {
        if (alive.current) window.alert(errorText(failure));
      } finally {
        if (alive.current) setBusy(false);
      }
    });

  const play = () =>
    once('profile', async () => {
      setBusy(true);
      try {
        const updated = await send('play');
        if (!alive.current) return;
        if (updated) setInstance(updated);
        await window.launcher.launchInstance(instanceId);
        if (alive.current) await load();
      } catch (failure) {
        if (alive.current) window.alert(errorText(failure));
      } finally {
        if (alive.current) setBusy(false);
      }
    });

  const unpin = () =>
    once('unpin', async () => {
      try {
        await send('unpin');
      } catch (failure) {
        if (alive.current) window.alert(errorText(failure));
        return;
      }
      await onReloadPinned();
      onOpenInstances();
    });

  const repair = () =>
    void once('repair', () =>
      window.launcher.installInstance(instanceId).then(
        () => {},
        (failure: unknown) => {
          if (alive.current) window.alert(errorText(failure));
        },
      ),
    );

  const checkServer = async () => {
    const run = ++checkRun.current;
    const host = editor.host.trim();
    if (!host) {
      setCheckText('');
      return;
    }
    setCheckText(CHECKING_TEXT);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<string>((resolve) => {
      timer = setTimeout(() => resolve(OFFLINE_TEXT), SERVER_CHECK_TIMEOUT_MS);
    });
    const reply = window.launcher.getDirectServerStatus(host, checkedPort(editor)).then(
      (answer) => (answer.online ? `${answer.playersOnline}/${answer.playersMax} joueurs connectés` : OFFLINE_TEXT),
      () => OFFLINE_TEXT,
    );
    const text = await Promise.race([reply, timeout]);
    clearTimeout(timer);
    if (alive.current && run === checkRun.current) setCheckText(text);
  };

  const chooseBanner = async (file: File | undefined) => {
    if (!file) return;
    try {
      const banner = await wholeImage(await readImageFile(file, BANNER_MAX_BYTES));
      if (alive.current) edit({ banner });
    } catch (failure) {
      window.alert(errorText(failure));
    }
  };

  if (!instance) {
    return (
      <section className="page personal-profile-page-missing">
        <div className="card empty-card">Instance introuvable.</div>
      </section>
    );
  }

  const trimmedHost = editor.host.trim();
  const pill = serverPill(checkText);
  const heroStyle: CSSProperties | undefined = editor.banner
    ? {
        backgroundImage: `linear-gradient(90deg,rgba(6,10,8,.94),rgba(6,10,8,.58),rgba(6,10,8,.20)),url(${editor.banner})`,
      }
    : undefined;
  const loaderTag = instance.loaderVersion
    ? `${instance.loader.toUpperCase()} ${instance.loaderVersion}`
    : instance.loader.toUpperCase();

  return (
    <section
      className="page personal-profile-page server-profile-page"
      style={{ '--profile-accent': editor.accent, '--server-accent': editor.accent } as CSSProperties}
      aria-labelledby="page-title"
    >
      <header className="personal-hero" style={heroStyle}>
        <div className="personal-hero-glow" aria-hidden="true" />
        <div className="personal-identity">
          <div className="personal-avatar">
            {instance.customIcon ? (
              <img src={instance.customIcon} alt="" />
            ) : (
              (Array.from(instance.name)[0] ?? '').toUpperCase()
            )}
          </div>
          <div>
            <div className="eyebrow">PROFIL PERSONNEL</div>
            <h1 id="page-title" className="one-line" title={instance.name}>
              {instance.name}
            </h1>
            <p className="personal-description">{editor.description || 'Ton espace Minecraft personnel.'}</p>
            <div className="personal-tags">
              <span className="tag">MINECRAFT {instance.minecraftVersion}</span>
              <span className="tag">{loaderTag}</span>
              <span className="tag">{personalPlayTimeText(instance.playTimeSeconds)}</span>
            </div>
          </div>
        </div>
        <div className="personal-hero-actions">
          <button
            type="button"
            className="secondary"
            onClick={() => void once('folder', () => window.launcher.openInstanceFolder(instanceId).then(() => {}, () => {}))}
          >
            Dossier
          </button>
          <button type="button" className="secondary" onClick={repair}>
            Réparer
          </button>
          <PlayButton busy={busy} onPlay={() => void play()} />
        </div>
        <SecondSessionPicker
          disabled={busy}
          onLaunch={(accountId) => window.launcher.launchInstanceWithAccount(instanceId, accountId)}
        />
      </header>

      <div className="personal-grid">
        <div className="personal-main">
          <OptionsTransferCard instance={instance} onError={(text) => window.alert(text)} />
          <ResourcePacksCard instanceId={instance.id} />
          <ModsCard instanceId={instance.id} />
          <ScreenshotsCard instanceId={instance.id} />
        </div>

        <aside className="card personal-editor" aria-labelledby="personal-editor-title">
          <div className="personal-editor-head">
            <div>
              <div className="eyebrow">PERSONNALISATION</div>
              <h2 id="personal-editor-title">Ta page</h2>
            </div>
            <button type="button" className="personal-unpin" onClick={() => void unpin()}>
              Désépingler
            </button>
          </div>

          <Field label="Description">
            <textarea
              rows={4}
              placeholder="Décris ton instance…"
              value={editor.description}
              onChange={(e) => edit({ description: e.target.value })}
            />
          </Field>

          <div className="field">
            <label className="field-label" htmlFor={`accent-${instanceId}`}>
              Couleur d'accent
            </label>
            <div className="personal-color-control">
              <input
                id={`accent-${instanceId}`}
                type="color"
                value={editor.accent}
                onChange={(e) => edit({ accent: e.target.value })}
              />
              <span>{editor.accent.toUpperCase()}</span>
            </div>
          </div>

          <div className="field">
            <span className="field-label">Bannière</span>
            <div className="personal-banner-actions">
              <label className="secondary personal-banner-button">
                Changer
                <input
                  type="file"
                  className="visually-hidden"
                  accept="image/png,image/jpeg,image/webp"
                  aria-label="Changer la bannière"
                  onChange={(e) => {
                    const file = e.target.files?.[0];
                    e.target.value = '';
                    void chooseBanner(file);
                  }}
                />
              </label>
              {editor.banner && (
                <button type="button" className="personal-remove-banner" onClick={() => edit({ banner: null })}>
                  Retirer
                </button>
              )}
            </div>
          </div>

          <section className="pinned-server-card" aria-labelledby={`pinned-server-${instanceId}`}>
            <div className="pinned-server-head">
              <div>
                <div className="eyebrow">SERVEUR LIÉ</div>
                <h3 id={`pinned-server-${instanceId}`}>Serveur épinglé</h3>
              </div>
              {checkText && (
                <span className={pill.online ? 'server-live-pill online' : 'server-live-pill offline'} role="status">
                  {pill.text}
                </span>
              )}
            </div>
            <TextField
              label="Adresse du serveur"
              placeholder="play.exemple.fr"
              value={editor.host}
              onChange={(text) => {
                checkRun.current += 1;
                setCheckText('');
                edit({ host: text });
              }}
            />
            <button type="button" className="secondary" disabled={!trimmedHost} onClick={() => void checkServer()}>
              ↻ Vérifier le serveur
            </button>
            <p className="personal-note">Résolution automatique comme les serveurs du Hub.</p>
            <label className={editor.autoConnect ? 'server-autoconnect enabled' : 'server-autoconnect'}>
              <input
                type="checkbox"
                checked={editor.autoConnect}
                disabled={!trimmedHost}
                onChange={(e) => edit({ autoConnect: e.target.checked })}
              />
              <span>
                <strong>Connexion automatique</strong>
                <small>Le bouton JOUER enregistre ce réglage puis rejoint directement ce serveur.</small>
              </span>
            </label>
          </section>

          <div className="personal-editor-footer">
            <span>Les changements restent uniquement sur ton PC.</span>
            <button type="button" className="primary personal-save" disabled={busy} onClick={() => void save()}>
              <StableLabel text={busy ? SAVE_BUSY : SAVE_LABEL} longest={[SAVE_LABEL, SAVE_BUSY]} />
            </button>
          </div>
        </aside>
      </div>
    </section>
  );
}
