import { useEffect, useRef, useState, type ChangeEvent, type FormEvent, type ReactNode } from 'react';
import { ChoiceButton } from '../components/ChoiceButton';
import { TextField } from '../components/Field';
import {
  applyCursorToRoot,
  applyThemeColour,
  DEFAULT_THEME,
  readCursorStyle,
  readThemeColour,
  THEME_PRESETS,
  type CursorStyle,
} from '../appearance';
import { raiseWindowEvent, WINDOW_EVENTS } from '../bridge/windowEvents';
import { StableLabel } from '../components/StableLabel';
import { Switch } from '../components/Switch';
import { useAliveRef, useSingleRun } from '../hooks';
import { errorText, type LauncherSettings } from '../records';
import { readSkinStudioVisible, readStored, STORAGE_KEYS, writeStored } from '../storage';
import { importCursorFile } from './cursorImport';
import bananaCursor from '../assets/cursors/banana.svg';
import limeCursor from '../assets/cursors/lime.svg';
import pelluxCursor from '../assets/cursors/pellux.svg';
import pixelCursor from '../assets/cursors/pixel.svg';
import terminalCursor from '../assets/cursors/terminal.svg';

const SAVED_LABEL_MS = 1500;
const HEX_COLOUR = /^#[0-9a-f]{6}$/i;

interface DrawnCursor {
  style: Exclude<CursorStyle, 'custom'>;
  label: string;
  description: string;
  preview: string | null;
}

const DRAWN_CURSORS: readonly DrawnCursor[] = [
  { style: 'classic', label: 'Classique', description: 'Flèche Windows compacte', preview: null },
  { style: 'pellux', label: 'Pellux', description: 'Flèche verte compacte', preview: pelluxCursor },
  { style: 'banana', label: 'Banane', description: 'Mini banane Pellux', preview: bananaCursor },
  { style: 'pixel', label: 'Pixel', description: 'Flèche rétro compacte', preview: pixelCursor },
  { style: 'terminal', label: 'Terminal', description: 'Flèche sombre et verte', preview: terminalCursor },
  { style: 'lime', label: 'Lime', description: 'Flèche claire compacte', preview: limeCursor },
];

type NumberField = 'memoryMinMb' | 'memoryMaxMb' | 'width' | 'height';

function Card({ eyebrow, title, children }: { eyebrow?: string; title: string; children: ReactNode }) {
  return (
    <section className="settings-card">
      {eyebrow && <div className="eyebrow">{eyebrow}</div>}
      <h2>{title}</h2>
      {children}
    </section>
  );
}

/** An arrow drawn in the theme colour, standing for the player's own cursor. */
function ThemeArrow() {
  return (
    <svg viewBox="0 0 32 32" width="24" height="24" aria-hidden="true" focusable="false">
      <path
        d="M4 3 L4 25 L10 19.5 L14 28 L18 26.2 L14 18 L22 18 Z"
        fill="var(--pellux-theme, #8bd450)"
        stroke="#080b09"
        strokeWidth="2"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function SettingsPage() {
  const alive = useAliveRef();
  const once = useSingleRun();
  const [form, setForm] = useState<LauncherSettings | null>(null);
  // The text of each number field as typed ("", "-"), shown until the next answer replaces the form.
  const [drafts, setDrafts] = useState<Partial<Record<NumberField, string>>>({});
  const [dataPath, setDataPath] = useState('');
  const [loadError, setLoadError] = useState('');
  // Shown beside "Enregistrer", where the player is when the core refuses a save.
  const [saveError, setSaveError] = useState('');
  // Counts saves, so that each one shows the confirmation for its full time; 0 shows none.
  const [saved, setSaved] = useState(0);
  const [theme, setTheme] = useState(readThemeColour);
  const [cursor, setCursor] = useState<CursorStyle>(readCursorStyle);
  const [cursorName, setCursorName] = useState(() => readStored(STORAGE_KEYS.cursorCustomName) ?? '');
  const [skinStudio, setSkinStudio] = useState(readSkinStudioVisible);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    window.launcher.getSettings().then(
      (settings) => {
        if (alive.current) setForm(settings);
      },
      (failure: unknown) => {
        if (alive.current) setLoadError(errorText(failure));
      },
    );
    window.launcher.getDataPath().then(
      (path) => {
        if (alive.current) setDataPath(path);
      },
      () => {},
    );
  }, [alive]);

  useEffect(() => {
    if (!saved) return undefined;
    const timer = window.setTimeout(() => setSaved(0), SAVED_LABEL_MS);
    return () => window.clearTimeout(timer);
  }, [saved]);

  const setField = <K extends keyof LauncherSettings>(key: K, value: LauncherSettings[K]) =>
    setForm((current) => (current ? { ...current, [key]: value } : current));

  const numberInput = (key: NumberField, label: string) => (
    <TextField
      label={label}
      type="number"
      value={drafts[key] ?? (form ? String(form[key]) : '')}
      onChange={(text) => {
        setDrafts((current) => ({ ...current, [key]: text }));
        // An emptied field stores 0; the core decides which numbers it accepts.
        setField(key, Number(text) || 0);
      }}
    />
  );

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!form) return;
    const sent = form;
    await once('save', async () => {
      setSaveError('');
      try {
        const answer = await window.launcher.saveSettings(sent);
        if (!alive.current) return;
        setForm(answer);
        setDrafts({});
        setSaved((count) => count + 1);
      } catch (failure) {
        if (alive.current) setSaveError(errorText(failure));
      }
    });
  };

  const chooseTheme = (colour: string) => {
    setTheme(colour);
    applyThemeColour(colour);
  };

  const chooseCursor = (style: CursorStyle, image?: string) => {
    setCursor(style);
    writeStored(STORAGE_KEYS.cursorStyle, style);
    applyCursorToRoot(style, image);
  };

  const toggleSkinStudio = (visible: boolean) => {
    setSkinStudio(visible);
    writeStored(STORAGE_KEYS.skinStudioVisible, String(visible));
    raiseWindowEvent(WINDOW_EVENTS.skinStudioVisibility);
  };

  const onCursorFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    const image = await importCursorFile(file);
    if (!image || !alive.current) return;
    writeStored(STORAGE_KEYS.cursorCustom, image);
    writeStored(STORAGE_KEYS.cursorCustomName, file.name);
    setCursorName(file.name);
    chooseCursor('custom', image);
  };

  const currentTheme = theme.toLowerCase();
  return (
    <section className="page settings-page" aria-labelledby="page-title">
      <div className="eyebrow">CONFIGURATION</div>
      <h1 id="page-title">Paramètres</h1>
      {loadError && (
        <p className="form-error" role="alert">
          {loadError}
        </p>
      )}
      {form && (
        <form className="settings-form" onSubmit={save}>
          <Card title="Java & mémoire">
            <div className="field-row">
              {numberInput('memoryMinMb', 'RAM minimum (Mo)')}
              {numberInput('memoryMaxMb', 'RAM maximum (Mo)')}
            </div>
            <TextField
              label="Chemin Java"
              placeholder="Auto-détection"
              value={form.javaPath ?? ''}
              onChange={(text) => setField('javaPath', text)}
            />
          </Card>

          <Card title="Fenêtre Minecraft">
            <div className="field-row">
              {numberInput('width', 'Largeur')}
              {numberInput('height', 'Hauteur')}
            </div>
            <Switch
              label="Console Minecraft"
              caption="Ouvrir une fenêtre de logs pour chaque session"
              checked={Boolean(form.sessionLogsWindow)}
              onChange={(on) => setField('sessionLogsWindow', on)}
            />
            <Switch
              label="Masquer Pellux en jeu"
              caption="Réafficher le launcher après la dernière session"
              checked={form.closeLauncherOnGameStart === true}
              onChange={(on) => setField('closeLauncherOnGameStart', on)}
            />
          </Card>

          <Card eyebrow="INTERFACE" title="Skin Studio">
            <p className="card-text">
              Affiche ou masque Skin Studio dans le menu du launcher. L’éditeur et tes skins ne sont pas supprimés quand
              il est masqué.
            </p>
            <Switch
              label="Skin Studio"
              caption="Afficher l'éditeur de skins dans le menu du launcher"
              checked={skinStudio}
              onChange={toggleSkinStudio}
            />
          </Card>

          <Card eyebrow="APPARENCE" title="Couleur du launcher">
            <p className="card-text">
              Choisis la couleur principale de Pellux Launcher. Elle s’applique aux sélections, boutons, indicateurs et
              à la banane de l’accueil.
            </p>
            <div className="theme-presets">
              {THEME_PRESETS.map((preset) => {
                const active = currentTheme === preset.value;
                return (
                  <ChoiceButton
                    key={preset.value}
                    className="theme-preset"
                    active={active}
                    onClick={() => chooseTheme(preset.value)}
                  >
                    <span className="theme-swatch" style={{ background: preset.value }} aria-hidden="true" />
                    <span>{preset.label}</span>
                    <span className="theme-check" aria-hidden="true">
                      {active ? '✓' : ''}
                    </span>
                  </ChoiceButton>
                );
              })}
            </div>
            <div className="theme-custom">
              <label className="field field-inline">
                <span className="field-label">Personnalisée</span>
                <input
                  type="color"
                  value={HEX_COLOUR.test(theme) ? currentTheme : '#000000'}
                  onChange={(event) => chooseTheme(event.target.value)}
                />
              </label>
              <button type="button" onClick={() => chooseTheme(DEFAULT_THEME)}>
                Réinitialiser en vert Pellux
              </button>
            </div>
          </Card>

          <Card eyebrow="PERSONNALISATION" title="Curseur du launcher">
            <p className="card-text">Choisis le style de ta souris uniquement dans Pellux Launcher.</p>
            <div className="cursor-styles">
              {DRAWN_CURSORS.map((item) => {
                const active = cursor === item.style;
                return (
                  <ChoiceButton
                    key={item.style}
                    className="cursor-style"
                    active={active}
                    onClick={() => chooseCursor(item.style)}
                  >
                    <span className="cursor-preview" aria-hidden="true">
                      {item.preview ? (
                        <img src={item.preview} alt="" />
                      ) : (
                        <span className="cursor-preview-system">↖</span>
                      )}
                    </span>
                    <span className="cursor-style-text">
                      <strong>{item.label}</strong>
                      <span>{item.description}</span>
                    </span>
                    <span className="cursor-active-mark">{active ? 'ACTIF' : ''}</span>
                  </ChoiceButton>
                );
              })}
            </div>
            <div className={cursor === 'custom' ? 'cursor-custom active' : 'cursor-custom'}>
              <span className="cursor-preview" aria-hidden="true">
                <ThemeArrow />
              </span>
              <span className="cursor-style-text">
                <strong>Ton curseur</strong>
                <span>{cursorName || 'PNG, CUR ou ICO • réduit automatiquement'}</span>
              </span>
              {cursorName && (
                <button type="button" onClick={() => chooseCursor('custom')}>
                  Utiliser
                </button>
              )}
              <button type="button" className="primary" onClick={() => fileInput.current?.click()}>
                {cursorName ? 'Changer' : 'Ajouter le mien'}
              </button>
              <input
                ref={fileInput}
                type="file"
                hidden
                accept=".png,.cur,.ico,image/png,image/x-icon"
                onChange={onCursorFile}
              />
            </div>
          </Card>

          <Card title="DONNÉES DU LAUNCHER">
            <code className="data-path">{dataPath}</code>
          </Card>

          <div className="settings-actions">
            {saveError && (
              <p id="settings-save-error" className="form-error" role="alert">
                {saveError}
              </p>
            )}
            <button type="submit" className="primary" aria-describedby={saveError ? 'settings-save-error' : undefined}>
              <StableLabel text={saved ? '✓ Enregistré' : 'Enregistrer'} longest={['Enregistrer', '✓ Enregistré']} />
            </button>
          </div>
        </form>
      )}
    </section>
  );
}
