import { useEffect, useState, type CSSProperties } from 'react';
import logoUrl from '../assets/pelluxlauncher.png';
import type { ProgressPayload } from '../records';
import { CONSOLE_LIMIT, GameConsole, LaunchProgress } from '../components/GameRun';
import { lastChars } from '../text';
import { SecondSessionPicker } from '../components/SecondSessionPicker';
import { StableLabel } from '../components/StableLabel';
import { useAliveRef, useSingleRun } from '../hooks';
import { errorText, type LiveStatusMap, type MinecraftInstance, type ServerProfile } from '../records';
import { readStored, STORAGE_KEYS, writeStored } from '../storage';
import { InstanceDropdown } from './InstanceDropdown';
import { isPersonal } from './instances';
import { useInstances } from '../stores';
import './home.css';

export interface HomePageProps {
  onOpenInstances: () => void;
  onOpenServer: (profileId: string) => void;
  /** The catalog without the servers the player hid, in catalog order. */
  catalog: ServerProfile[];
  liveStatus: LiveStatusMap;
}

const DEFAULT_SERVER_ACCENT = '#8bd450';

export function instanceLine(instance: MinecraftInstance): string {
  const base = `Minecraft ${instance.minecraftVersion} · ${instance.loader}`;
  return instance.loaderVersion ? `${base} ${instance.loaderVersion}` : base;
}

function ServerRow({
  profile,
  online,
  players,
  onOpen,
}: {
  profile: ServerProfile;
  online: boolean;
  players: string;
  onOpen: () => void;
}) {
  const icon = profile.branding?.icon;
  const style = { '--server-accent': profile.branding?.accent || DEFAULT_SERVER_ACCENT } as CSSProperties;
  return (
    <button type="button" className="home-server-row" style={style} onClick={onOpen}>
      <span className="home-server-marker" aria-hidden="true" />
      <span className="home-server-icon">{icon ? <img src={icon} alt="" /> : Array.from(profile.name)[0] ?? ''}</span>
      <span className="home-server-copy">
        <strong>{profile.name}</strong>
        <span>{profile.shortDescription || profile.description}</span>
      </span>
      <span className="home-server-meta">
        <span>{profile.minecraftVersion}</span>
        <span>{profile.loader?.type}</span>
        <span>v{profile.pack?.version}</span>
      </span>
      <span className={online ? 'home-server-state online' : 'home-server-state'}>
        <span className="home-server-dot" aria-hidden="true">
          ●
        </span>
        {players}
      </span>
      <span className="home-server-open" aria-hidden="true">
        ↗
      </span>
    </button>
  );
}

export function HomePage({ onOpenInstances, onOpenServer, catalog, liveStatus }: HomePageProps) {
  const alive = useAliveRef();
  const once = useSingleRun();
  const instances = useInstances();
  const [progress, setProgress] = useState<ProgressPayload | null>(null);
  const [launching, setLaunching] = useState(false);
  const [error, setError] = useState('');
  const [consoleText, setConsoleText] = useState('');
  const [chosenId, setChosenId] = useState(() => readStored(STORAGE_KEYS.homePersonalInstance) ?? '');

  // Read by the window bench: when Home's controls were first on screen.
  useEffect(() => {
    performance.mark('pellux-home-rendered');
  }, []);

  useEffect(() => {
    const stopProgress = window.launcher.onInstallProgress((payload) => setProgress(payload));
    const stopLog = window.launcher.onGameLog((chunk) =>
      setConsoleText((text) => lastChars(text + String(chunk), CONSOLE_LIMIT)),
    );
    return () => {
      stopProgress();
      stopLog();
    };
  }, [alive]);

  const personal = instances.filter(isPersonal);
  const current = personal.find((instance) => instance.id === chosenId) ?? personal[0] ?? null;

  // A stored id that is missing, deleted or no longer personal heals to the current instance.
  useEffect(() => {
    if (current && current.id !== chosenId) {
      setChosenId(current.id);
      writeStored(STORAGE_KEYS.homePersonalInstance, current.id);
    }
  }, [current, chosenId]);

  const pick = (id: string) => {
    setChosenId(id);
    writeStored(STORAGE_KEYS.homePersonalInstance, id);
  };

  // One launch per press: a double click would start the game twice.
  const play = async () => {
    if (!current) return;
    const id = current.id;
    await once('play', async () => {
      setLaunching(true);
      setError('');
      setConsoleText('');
      // The last launch's final payload must not open this one at 100 %.
      setProgress(null);
      try {
        await window.launcher.launchInstance(id);
      } catch (failure) {
        if (alive.current) setError(errorText(failure));
      } finally {
        if (alive.current) setLaunching(false);
      }
    });
  };

  return (
    <section className="page home-page home-v3" aria-labelledby="page-title">
      <div className="home-banana-watermark" aria-hidden="true" />
      <header className="home-topline">
        <img className="home-pellux-mark" src={logoUrl} alt="Pellux Launcher" />
        <div className="home-title">
          <div className="home-kicker">PELLUX / HOME</div>
          <h1 id="page-title">Accueil</h1>
        </div>
        <div className="home-count">
          <strong>{catalog.length}</strong> profils hub
        </div>
      </header>

      <div className="home-launch-panel">
        <div className="home-launch-rail" aria-hidden="true" />
        <div className="home-launch-identity">
          <img
            className={current?.customIcon ? 'home-instance-logo' : 'home-instance-logo fallback'}
            src={current?.customIcon || logoUrl}
            alt=""
          />
          <div className="home-launch-text">
            <div className="home-label">INSTANCE ACTIVE</div>
            <h2 className="home-instance-name one-line" title={current?.name}>
              {current ? current.name : 'Aucune instance'}
            </h2>
            <p className="home-instance-line">
              {current ? instanceLine(current) : 'Crée une instance personnelle pour commencer.'}
            </p>
          </div>
        </div>
        <div className="home-launch-controls">
          {personal.length > 0 && current && (
            <InstanceDropdown instances={personal} current={current} fallbackIcon={logoUrl} onPick={pick} />
          )}
          <button type="button" className="home-manage" onClick={onOpenInstances}>
            {personal.length > 0 ? 'Gérer' : 'Créer'}
          </button>
          <button
            type="button"
            className="home-play primary"
            disabled={!current || launching}
            onClick={() => void play()}
          >
            <StableLabel text={launching ? 'Préparation' : 'Jouer'} longest={['Jouer', 'Préparation']} />{' '}
            <strong aria-hidden="true">▶</strong>
          </button>
        </div>
      </div>

      {current && (
        <SecondSessionPicker
          disabled={launching}
          onLaunch={(accountId) => window.launcher.launchInstanceWithAccount(current.id, accountId)}
        />
      )}

      {launching && progress && <LaunchProgress progress={progress} className="home-progress" />}

      {error && (
        <p className="launch-error" role="alert">
          {error}
        </p>
      )}

      {catalog.length > 0 && (
        <section className="home-library" aria-labelledby="home-servers-title">
          <div className="home-label">PELLUX HUB</div>
          <h2 id="home-servers-title">Serveurs</h2>
          <p className="home-hint">Ouvre un profil pour l’installer ou le lancer</p>
          <div className="home-server-list">
            {catalog.map((profile) => {
              const live = liveStatus[profile.id];
              const online = live?.online === true;
              return (
                <ServerRow
                  key={profile.id}
                  profile={profile}
                  online={online}
                  players={online ? `${live.playersOnline}/${live.playersMax}` : 'Hors ligne'}
                  onOpen={() => onOpenServer(profile.id)}
                />
              );
            })}
          </div>
        </section>
      )}

      <footer className="home-summary">
        <span>
          <strong>{instances.length}</strong> instances locales
        </span>
        <span>Catalogue distant synchronisé</span>
        <span className="home-ready">
          <span aria-hidden="true">●</span> Prêt
        </span>
      </footer>

      <GameConsole text={consoleText} onClear={() => setConsoleText('')} />
    </section>
  );
}
