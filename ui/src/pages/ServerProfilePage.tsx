import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { TextField } from '../components/Field';
import type { ProgressPayload } from '../records';
import { ModsCard } from '../components/content/ModsCard';
import { OptionsTransferCard } from '../components/content/OptionsTransferCard';
import { ResourcePacksCard } from '../components/content/ResourcePacksCard';
import { ScreenshotsCard } from '../components/content/ScreenshotsCard';
import { SecondSessionPicker } from '../components/SecondSessionPicker';
import { GameConsole, LaunchProgress, PlayButton } from '../components/GameRun';
import { lastChars } from '../text';
import { StableLabel } from '../components/StableLabel';
import { useAliveRef, useBusyRunner, useSingleRun } from '../hooks';
import {
  errorText,
  type MinecraftInstance,
  type ServerProfile,
  type ServerProfileStatus,
  type ServerStatusCounts,
} from '../records';
import { instancesStore } from '../stores';
import { CONSOLE_LIMIT } from '../components/GameRun';
import {
  DEFAULT_ACCENT,
  DEFAULT_PROFILE_SETTINGS,
  preferencesInput,
  serverPlayTimeText,
  settingsFromInstance,
  type ProfileSettings,
} from './profilePages';
import './profile.css';

export interface ServerProfilePageProps {
  profile: ServerProfile;
  liveStatus: ServerStatusCounts | undefined;
}

const MEMORY_FIELDS = [
  ['memoryMin', 'Minimum (Mo)'],
  ['memoryMax', 'Maximum (Mo)'],
] as const;
const SAVE_LABEL = 'Enregistrer les paramètres du profil';
const SAVE_BUSY = 'Enregistrement…';

/** One catalog profile under its own branding; each profile gets a fresh page (console, error, progress). */
/** One of the profile's switches: a checkbox, its title and what it does. */
function ProfileCheck({
  title,
  checked,
  onChange,
  children,
}: {
  title: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  children: ReactNode;
}) {
  return (
    <label className="profile-check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>
        <strong>{title}</strong>
        <small>{children}</small>
      </span>
    </label>
  );
}

export function ServerProfilePage(props: ServerProfilePageProps) {
  return <ServerProfileView key={props.profile.id} {...props} />;
}

function ServerProfileView({ profile, liveStatus }: ServerProfilePageProps) {
  const alive = useAliveRef();
  const [status, setStatus] = useState<ServerProfileStatus | null>(null);
  const [instance, setInstance] = useState<MinecraftInstance | null>(null);
  const [busy, setBusy] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [progress, setProgress] = useState<ProgressPayload | null>(null);
  const [consoleText, setConsoleText] = useState('');
  const [settings, setSettings] = useState<ProfileSettings>(DEFAULT_PROFILE_SETTINGS);
  // Settings typed but not sent yet survive a status reload; Play and Save send them.
  const edited = useRef(false);
  const edits = useRef(0);
  const shownInstanceId = useRef<string | null>(null);
  const profileId = profile.id;

  const loadStatus = useCallback(async () => {
    const next = await window.launcher.getServerProfileStatus(profileId);
    if (!alive.current) return;
    setStatus(next);
    if (!next.instanceId) {
      setInstance(null);
      shownInstanceId.current = null;
      return;
    }
    const list = await instancesStore.refresh();
    if (!alive.current) return;
    const found = list.find((entry) => entry.id === next.instanceId) ?? null;
    setInstance(found);
    if (!found) return;
    if (!edited.current || shownInstanceId.current !== found.id) {
      edited.current = false;
      setSettings(settingsFromInstance(found));
    }
    shownInstanceId.current = found.id;
  }, [alive, profileId]);

  useEffect(() => {
    loadStatus().catch(() => {});
    const stopProgress = window.launcher.onServerSyncProgress((payload) => setProgress(payload));
    const stopLog = window.launcher.onGameLog((chunk) =>
      setConsoleText((text) => lastChars(text + String(chunk), CONSOLE_LIMIT)),
    );
    return () => {
      stopProgress();
      stopLog();
    };
  }, [loadStatus]);

  // The options card's failures go to the error line, which may lie above the view: it is brought
  // into view, so a refusal (another launcher's sync of this profile) is seen where it was caused.
  const errorLine = useRef<HTMLParagraphElement>(null);
  const [cardErrors, setCardErrors] = useState(0);
  const showCardError = useCallback((text: string) => {
    setError(text);
    setCardErrors((count) => count + 1);
  }, []);
  useEffect(() => {
    if (cardErrors > 0) errorLine.current?.scrollIntoView?.({ block: 'center' });
  }, [cardErrors]);

  const edit = (change: Partial<ProfileSettings>) => {
    edited.current = true;
    edits.current += 1;
    setSettings((current) => ({ ...current, ...change }));
  };

  /** Runs one of sync, repair and play under the busy flag; a failure goes to the error line. */
  const runBusy = useBusyRunner(alive, setBusy, setError);
  const once = useSingleRun();

  const sendPreferences = async (target: MinecraftInstance) => {
    const sentAt = edits.current;
    const updated = await window.launcher.updateInstancePreferences(preferencesInput(target.id, settings));
    if (!alive.current) return;
    setInstance(updated);
    // Stored now, unless the player typed again meanwhile.
    if (edits.current === sentAt) edited.current = false;
  };

  const syncOrRepair = (repair: boolean) =>
    runBusy(async () => {
      await (repair ? window.launcher.repairServerProfile(profileId) : window.launcher.syncServerProfile(profileId));
      await loadStatus();
    });

  const play = () => {
    setConsoleText('');
    return runBusy(async () => {
      if (instance) await sendPreferences(instance);
      if (!alive.current) return;
      await window.launcher.launchServerProfile(profileId);
      await loadStatus();
    });
  };

  const save = async () => {
    if (!instance) return;
    await once('save', async () => {
      setSaving(true);
      try {
        await sendPreferences(instance);
      } catch (failure) {
        if (alive.current) setError(errorText(failure));
      } finally {
        if (alive.current) setSaving(false);
      }
    });
  };

  const accent = profile.branding?.accent || DEFAULT_ACCENT;
  const banner = profile.branding?.banner;
  const icon = profile.branding?.icon;
  const host = profile.server?.host;
  const installed = status?.installed === true;
  const online = liveStatus?.online === true;

  const heroStyle: CSSProperties | undefined = banner
    ? { backgroundImage: `linear-gradient(90deg,rgba(8,11,9,.96),rgba(8,11,9,.55)),url(${banner})` }
    : undefined;
  const tags = [
    `Minecraft ${profile.minecraftVersion}`,
    profile.loader.version ? `${profile.loader.type} ${profile.loader.version}` : profile.loader.type,
    `Pack ${profile.pack.version}`,
    host || null,
  ].filter((tag): tag is string => Boolean(tag));

  const stateText = !installed ? 'Pas encore installé' : status?.updateAvailable ? 'Mise à jour disponible' : 'Profil à jour';

  return (
    <section
      className="page server-profile-page"
      style={{ '--server-accent': accent } as CSSProperties}
      aria-labelledby="page-title"
    >
      <header className="server-hero" style={heroStyle}>
        <div className="server-icon">
          {icon ? <img src={icon} alt="" /> : (Array.from(profile.name)[0] ?? '').toUpperCase()}
        </div>
        <div className="server-hero-copy">
          <div className="eyebrow">PROFIL SERVEUR</div>
          <h1 id="page-title">{profile.name}</h1>
          <p>{profile.description}</p>
          <div className="server-tags">
            {tags.map((tag, index) => (
              <span key={index} className="tag">
                {tag}
              </span>
            ))}
            <span className={online ? 'server-player-badge' : 'server-player-badge offline'}>
              {online ? `● ${liveStatus.playersOnline}/${liveStatus.playersMax} joueurs` : '● Hors ligne'}
            </span>
          </div>
        </div>
      </header>

      <div className="server-actionbar card">
        <div className="server-state">
          <strong>{stateText}</strong>
          <span>
            {installed
              ? `Version locale ${status?.installedVersion || 'inconnue'} · distante ${profile.pack.version}`
              : 'Pellux Launcher va créer une instance dédiée et la synchroniser.'}
          </span>
        </div>
        <div className="server-buttons">
          {installed && (
            <>
              <button
                type="button"
                className="secondary"
                onClick={() => void once('folder', () => window.launcher.openServerProfileFolder(profileId).then(() => {}, () => {}))}
              >
                Dossier
              </button>
              <button type="button" className="secondary" disabled={busy} onClick={() => void syncOrRepair(true)}>
                Réparer
              </button>
            </>
          )}
          <button type="button" className="secondary" disabled={busy} onClick={() => void syncOrRepair(false)}>
            {installed ? 'Synchroniser' : 'Installer'}
          </button>
          <PlayButton busy={busy} onPlay={() => void play()} />
        </div>
      </div>

      <SecondSessionPicker
        disabled={busy}
        onLaunch={(accountId) => window.launcher.launchServerProfileWithAccount(profileId, accountId)}
      />

      {busy && <LaunchProgress progress={progress} />}

      {error && (
        <p ref={errorLine} className="launch-error" role="alert">
          {error}
        </p>
      )}

      {instance && (
        <section className="card profile-settings-card" aria-labelledby="profile-settings-title">
          <div className="profile-settings-head">
            <div>
              <div className="eyebrow">PARAMÈTRES DU PROFIL</div>
              <h2 id="profile-settings-title">{profile.name}</h2>
            </div>
            <div className="playtime-pill">
              <small>TEMPS DE JEU</small>
              <strong>{serverPlayTimeText(instance.playTimeSeconds)}</strong>
            </div>
          </div>
          <div className="profile-setting-block">
            <ProfileCheck
              title="RAM personnalisée"
              checked={settings.customRam}
              onChange={(on) => edit({ customRam: on })}
            >
              Sinon le profil utilise la RAM globale du launcher.
            </ProfileCheck>
            <div className="profile-memory">
              {MEMORY_FIELDS.map(([key, label]) => (
                <TextField
                  key={key}
                  label={label}
                  type="number"
                  min={512}
                  step={256}
                  disabled={!settings.customRam}
                  value={settings[key]}
                  onChange={(text) => edit({ [key]: text })}
                />
              ))}
            </div>
          </div>
          <div className="profile-setting-block">
            <ProfileCheck
              title="Connexion automatique"
              checked={settings.autoConnect}
              onChange={(on) => edit({ autoConnect: on })}
            >
              Après JOUER, Minecraft rejoint directement {host || 'le serveur'}.
            </ProfileCheck>
            <ProfileCheck
              title="Conserver mes paramètres personnels"
              checked={settings.preservePersonalFiles}
              onChange={(on) => edit({ preservePersonalFiles: on })}
            >
              Protège options/keybinds et tes ajouts dans resourcepacks/shaderpacks pendant les mises à jour.
            </ProfileCheck>
          </div>
          <button type="button" className="primary profile-save" disabled={saving} onClick={() => void save()}>
            <StableLabel text={saving ? SAVE_BUSY : SAVE_LABEL} longest={[SAVE_LABEL, SAVE_BUSY]} />
          </button>
        </section>
      )}

      {instance && (
        <>
          {/* Sync, repair and play (its quick sync) put the player's files back: no write meanwhile. */}
          <OptionsTransferCard instance={instance} onError={showCardError} syncing={busy} />
          <ResourcePacksCard instanceId={instance.id} syncing={busy} />
          <ModsCard instanceId={instance.id} />
          <ScreenshotsCard instanceId={instance.id} />
        </>
      )}

      <div className="server-info-grid">
        <div className="card server-info-card">
          <div className="eyebrow">RÉPARATION</div>
          <h2>Vérification des fichiers</h2>
          <p>
            Le bouton Réparer revérifie les fichiers du pack et retélécharge ceux qui sont absents ou dont le SHA-1 ne
            correspond plus.
          </p>
        </div>
        <div className="card server-info-card">
          <div className="eyebrow">DONNÉES PERSONNELLES</div>
          <h2>Conservées entre les mises à jour</h2>
          <p>
            Les options Minecraft et keybinds restent intacts. Les resource packs et shaders ajoutés par le joueur sont
            restaurés après la synchronisation.
          </p>
        </div>
      </div>

      <GameConsole text={consoleText} onClear={() => setConsoleText('')} />
    </section>
  );
}
