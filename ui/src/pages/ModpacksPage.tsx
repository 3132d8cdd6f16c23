import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type Dispatch,
  type FormEvent,
  type SetStateAction,
} from 'react';
import { ChoiceButton } from '../components/ChoiceButton';
import { Choices, Field, TextField } from '../components/Field';
import { flushSync } from 'react-dom';
import { raiseWindowEvent, WINDOW_EVENTS } from '../bridge/windowEvents';
import { Dialog } from '../components/Dialog';
import { SearchIcon } from '../components/icons';
import { StableLabel } from '../components/StableLabel';
import { useAliveRef } from '../hooks';
import { modrinthRun, stopModrinthRun, useModrinthRun, type ModrinthRun } from '../modrinthRun';
import { errorText, type MinecraftInstance, type ModrinthProject, type ModrinthSearchInput } from '../records';
import { instancesStore } from '../stores';
import './modrinth.css';

export const PROJECT_TYPES = [
  { id: 'modpack', label: 'Modpacks', icon: '◈' },
  { id: 'mod', label: 'Mods', icon: '⬡' },
  { id: 'resourcepack', label: 'Resource packs', icon: '▦' },
  { id: 'shader', label: 'Shaders', icon: '✦' },
] as const;

export const LOADER_FILTERS = ['', 'fabric', 'forge', 'neoforge', 'quilt'] as const;

export const SORTS = [
  { id: 'relevance', label: 'Pertinence' },
  { id: 'downloads', label: 'Téléchargements' },
  { id: 'updated', label: 'Mis à jour' },
  { id: 'newest', label: 'Nouveautés' },
  { id: 'follows', label: 'Favoris' },
] as const;

export const PAGE_SIZE = 24;
export const SEARCH_DELAY_MS = 220;

export type ModrinthHit = ModrinthProject;

const compact = new Intl.NumberFormat('fr-FR', { notation: 'compact', maximumFractionDigits: 1 });

export function formatCount(value: number): string {
  return compact.format(Number(value) || 0);
}

export function resultCountText(total: number): string {
  return `${formatCount(total)} résultat${total > 1 ? 's' : ''}`;
}

/** The last four versions of the list, latest first. */
export function versionTags(versions: readonly string[] | null | undefined): string[] {
  return [...(versions ?? [])].reverse().slice(0, 4);
}

function loaderLabel(value: string): string {
  return value ? value[0].toUpperCase() + value.slice(1) : 'Tous';
}

const LOADER_CHOICES = LOADER_FILTERS.map((value) => ({ id: value, label: loaderLabel(value) }));

function takesLoader(type: string): boolean {
  return type === 'mod' || type === 'modpack';
}

export interface SearchFilters {
  query: string;
  projectType: string;
  minecraftVersion: string;
  loader: string;
  sort: string;
}

/** The search input: empty texts and a loader the type does not take are left out. */
export function searchInput(filters: SearchFilters, offset: number): ModrinthSearchInput {
  const input: ModrinthSearchInput = {};
  const query = filters.query.trim();
  const version = filters.minecraftVersion.trim();
  if (query) input.query = query;
  input.projectType = filters.projectType;
  if (version) input.minecraftVersion = version;
  if (takesLoader(filters.projectType) && filters.loader) input.loader = filters.loader;
  input.sort = filters.sort;
  input.offset = offset;
  input.limit = PAGE_SIZE;
  return input;
}

function firstChar(text: string): string {
  return Array.from(text)[0] ?? '';
}

interface Results {
  hits: ModrinthHit[];
  total: number;
  offset: number;
}

/** Says what keeps the install and add buttons disabled, with its stop, even once its flyout was closed. */
function RunningLine({ run }: { run: ModrinthRun }) {
  return (
    <div className="modrinth-running" aria-live="polite">
      <span className="modrinth-running-text">{run.text} en cours : les autres installations attendent sa fin.</span>
      <button type="button" disabled={run.stopping} onClick={() => void stopModrinthRun()}>
        <StableLabel text={run.stopping ? 'Arrêt…' : '■ Stop'} longest={['■ Stop', 'Arrêt…']} />
      </button>
    </div>
  );
}

function InstanceChooser({
  hit,
  instances,
  run,
  error,
  onChoose,
  onClose,
  returnFocus,
}: {
  hit: ModrinthHit;
  instances: MinecraftInstance[];
  /** The install that disables every choice, named here too: the explorer's line lies under the backdrop. */
  run: ModrinthRun | null;
  /** A failed addition, shown here too: the explorer's own line lies under the backdrop. */
  error: string;
  onChoose: (instance: MinecraftInstance) => void;
  onClose: () => void;
  returnFocus: () => HTMLElement | null;
}) {
  return (
    <Dialog
      labelledBy="modrinth-instance-title"
      className="modrinth-instance-modal"
      backdropClassName="modrinth-instance-backdrop"
      onDismiss={onClose}
      returnFocus={returnFocus}
    >
      <div className="modal-head">
        <div>
          <div className="eyebrow">INSTALLATION</div>
          <h2 id="modrinth-instance-title" title={hit.title}>
            Ajouter {hit.title}
          </h2>
        </div>
        <button type="button" className="modal-close" aria-label="Fermer" onClick={onClose}>
          ×
        </button>
      </div>
      <p className="modal-text">
        Choisis l'instance. Pellux Launcher prendra automatiquement une version compatible avec son Minecraft
        {hit.projectType === 'mod' ? ' et son loader' : ''}.
      </p>
      {error && (
        <p className="form-error modrinth-chooser-error" role="alert">
          {error}
        </p>
      )}
      {run && <RunningLine run={run} />}
      {instances.length === 0 ? (
        <p className="modal-empty">Aucune instance disponible.</p>
      ) : (
        <div className="modrinth-instance-list">
          {instances.map((instance) => (
            <button
              key={instance.id}
              type="button"
              className="modrinth-instance-option"
              disabled={run !== null}
              onClick={() => onChoose(instance)}
            >
              <span className="modrinth-instance-icon">
                {instance.customIcon ? <img src={instance.customIcon} alt="" /> : firstChar(instance.name)}
              </span>
              <span className="modrinth-instance-text">
                <strong className="one-line" title={instance.name}>
                  {instance.name}
                </strong>
                <span>
                  Minecraft {instance.minecraftVersion} · {instance.loader}
                  {instance.loaderVersion ? ` ${instance.loaderVersion}` : ''}
                </span>
              </span>
              <span className="modrinth-instance-add">Ajouter →</span>
            </button>
          ))}
        </div>
      )}
    </Dialog>
  );
}

function ResultCard({
  hit,
  busyId,
  onAction,
}: {
  hit: ModrinthHit;
  busyId: string | null;
  onAction: (hit: ModrinthHit) => void;
}) {
  const modpack = hit.projectType === 'modpack';
  const label = modpack ? (busyId === hit.projectId ? 'Installation…' : 'INSTALLER') : 'AJOUTER À…';
  return (
    <article className="modrinth-card">
      <div className="modrinth-card-icon">
        {hit.iconUrl ? <img src={hit.iconUrl} alt="" /> : <span>{firstChar(hit.title)}</span>}
      </div>
      <div className="modrinth-card-body">
        <h3>
          {hit.title} <small className="modrinth-type-tag">{hit.projectType}</small>
        </h3>
        <p className="modrinth-description">{hit.description}</p>
        <p className="modrinth-meta">
          <span>par {hit.author}</span>
          <span>↓ {formatCount(hit.downloads)}</span>
          <span>♡ {formatCount(hit.follows)}</span>
        </p>
        <div className="modrinth-versions">
          {versionTags(hit.versions).map((version) => (
            <span key={version} className="tag">
              {version}
            </span>
          ))}
        </div>
      </div>
      <button type="button" className="modrinth-open install" disabled={busyId !== null} onClick={() => onAction(hit)}>
        {modpack ? <StableLabel text={label} longest={['INSTALLER', 'Installation…']} /> : label}
      </button>
    </article>
  );
}

const START_FILTERS: SearchFilters = {
  query: '',
  projectType: 'modpack',
  minecraftVersion: '',
  loader: '',
  sort: 'relevance',
};
const NO_RESULTS: Results = { hits: [], total: 0, offset: 0 };

type StateOf<T> = [T, Dispatch<SetStateAction<T>>];

/** Filters and results belong to the page, so they outlive a trip back to the landing view. */
function ModrinthExplorer({
  onBack,
  filterState: [filters, setFilters],
  resultState: [results, setResults],
}: {
  onBack: () => void;
  filterState: StateOf<SearchFilters>;
  resultState: StateOf<Results>;
}) {
  const alive = useAliveRef();
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const run = useModrinthRun();
  const busyId = run?.projectId ?? null;
  const [chooser, setChooser] = useState<{ hit: ModrinthHit; instances: MinecraftInstance[] } | null>(null);
  const filtersRef = useRef(filters);
  filtersRef.current = filters;
  const queryField = useRef<HTMLInputElement>(null);
  // Only the newest search may change the page: an older answer arriving late is dropped.
  const searchSeq = useRef(0);

  const search = useCallback(
    async (offset: number) => {
      const seq = ++searchSeq.current;
      setLoading(true);
      setError('');
      try {
        const answer = await window.launcher.searchModrinth(searchInput(filtersRef.current, offset));
        if (!alive.current || seq !== searchSeq.current) return;
        setResults({ hits: answer.hits, total: answer.totalHits, offset: answer.offset });
      } catch (failure) {
        if (!alive.current || seq !== searchSeq.current) return;
        setError(errorText(failure));
        setResults((current) => ({ ...current, hits: [], total: 0 }));
      } finally {
        if (alive.current && seq === searchSeq.current) setLoading(false);
      }
    },
    [alive, setResults],
  );

  // On opening and after each change of type, version, loader or sort, once the changes pause.
  const { projectType, minecraftVersion, loader, sort } = filters;
  useEffect(() => {
    const timer = window.setTimeout(() => void search(0), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [projectType, minecraftVersion, loader, sort, search]);

  const setFilter = <K extends keyof SearchFilters>(key: K, value: SearchFilters[K]) =>
    setFilters((current) => ({ ...current, [key]: value }));

  const chooseType = (type: string) =>
    setFilters((current) => ({ ...current, projectType: type, loader: takesLoader(type) ? current.loader : '' }));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void search(0);
  };

  // Back on the explorer while an install still runs: its flyout, with pause and stop, comes back
  // into view, since the player cannot start another until it ends.
  useEffect(() => {
    if (modrinthRun.current() !== null) raiseWindowEvent(WINDOW_EVENTS.modrinthRunning);
  }, []);

  const installModpack = async (hit: ModrinthHit) => {
    if (modrinthRun.current() !== null) return;
    modrinthRun.start(hit.projectId, `Installation de ${hit.title}`);
    setStatus(`Préparation de ${hit.title}…`);
    setError('');
    try {
      const answer = await window.launcher.installModrinthModpack(
        hit.projectId,
        filters.minecraftVersion.trim() || null,
        filters.loader || null,
      );
      if (!alive.current) return;
      setStatus(`${answer.instanceName} installé — ${answer.filesInstalled} fichiers installés.`);
      raiseWindowEvent(WINDOW_EVENTS.instancesChanged);
    } catch (failure) {
      raiseWindowEvent(WINDOW_EVENTS.modrinthFailed, errorText(failure));
      if (!alive.current) return;
      setError(errorText(failure));
      setStatus('');
    } finally {
      modrinthRun.end();
    }
  };

  const openChooser = async (hit: ModrinthHit) => {
    setError('');
    try {
      const instances = await instancesStore.refresh();
      if (alive.current) setChooser({ hit, instances });
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    }
  };

  const addTo = async (hit: ModrinthHit, instance: MinecraftInstance) => {
    if (hit.projectType === 'modpack' || modrinthRun.current() !== null) return;
    modrinthRun.start(hit.projectId, `Ajout de ${hit.title} à ${instance.name}`);
    setError('');
    try {
      const answer = await window.launcher.installModrinthContent(hit.projectId, hit.projectType, instance.id);
      if (!alive.current) return;
      setStatus(`${answer.filename} ajouté à ${instance.name}.`);
      // The card's button is enabled again before the chooser gives it focus back.
      flushSync(() => modrinthRun.end());
      setChooser(null);
    } catch (failure) {
      // The download flyout follows this command, even once the page is gone.
      raiseWindowEvent(WINDOW_EVENTS.modrinthFailed, errorText(failure));
      if (alive.current) setError(errorText(failure));
    } finally {
      modrinthRun.end();
    }
  };

  const typeLabel = PROJECT_TYPES.find((type) => type.id === filters.projectType)?.label.toLowerCase() ?? 'Projets';
  const pages = Math.max(1, Math.ceil(results.total / PAGE_SIZE));
  const page = Math.floor(results.offset / PAGE_SIZE) + 1;
  return (
    <section className="page modrinth-page" aria-labelledby="page-title">
      <div className="modrinth-head">
        <button type="button" className="modrinth-back" onClick={onBack}>
          ← Modpacks
        </button>
        <div>
          <div className="eyebrow">MODRINTH</div>
          <h1 id="page-title">Explorer</h1>
        </div>
      </div>

      <div className="modrinth-types" role="group" aria-label="Type de contenu">
        {PROJECT_TYPES.map((type) => (
          <ChoiceButton key={type.id} active={type.id === filters.projectType} onClick={() => chooseType(type.id)}>
            <span aria-hidden="true">{type.icon}</span> {type.label}
          </ChoiceButton>
        ))}
      </div>

      <form className="modrinth-search" role="search" onSubmit={submit}>
        <SearchIcon className="modrinth-search-mark" />
        <input
          ref={queryField}
          type="text"
          aria-label="Recherche"
          placeholder={`Rechercher dans ${typeLabel}…`}
          value={filters.query}
          onChange={(event) => setFilter('query', event.target.value)}
        />
        <button type="submit" className="primary" disabled={loading}>
          Rechercher
        </button>
      </form>

      <div className="modrinth-filters">
        <TextField
          label="Version Minecraft"
          placeholder="Ex. 1.21.1"
          value={filters.minecraftVersion}
          onChange={(text) => setFilter('minecraftVersion', text)}
        />
        <Field label="Loader">
          <Choices
            value={filters.loader}
            choices={LOADER_CHOICES}
            disabled={!takesLoader(filters.projectType)}
            onChange={(loader) => setFilter('loader', loader)}
          />
        </Field>
        <Field label="Trier par">
          <Choices value={filters.sort} choices={SORTS} onChange={(sort) => setFilter('sort', sort)} />
        </Field>
        <div className="modrinth-count" aria-live="polite">
          {loading ? 'Chargement…' : resultCountText(results.total)}
        </div>
      </div>

      {run && <RunningLine run={run} />}
      {status && (
        <p className="modrinth-install-status" role="status">
          {status}
        </p>
      )}
      {error && (
        <p className="modrinth-error" role="alert">
          {error}
        </p>
      )}
      {!loading && !error && results.hits.length === 0 && <p className="modrinth-empty">Aucun résultat avec ces filtres.</p>}

      <div className={loading ? 'modrinth-grid loading' : 'modrinth-grid'} aria-busy={loading}>
        {results.hits.map((hit) => (
          <ResultCard
            key={hit.projectId}
            hit={hit}
            busyId={busyId}
            onAction={(target) => void (target.projectType === 'modpack' ? installModpack(target) : openChooser(target))}
          />
        ))}
      </div>

      {results.total > PAGE_SIZE && (
        <nav className="modrinth-pagination" aria-label="Pages">
          <button
            type="button"
            disabled={loading || results.offset === 0}
            onClick={() => void search(Math.max(0, results.offset - PAGE_SIZE))}
          >
            ← Précédent
          </button>
          <span>
            Page <strong>{page}</strong> / {pages}
          </span>
          <button
            type="button"
            disabled={loading || results.offset + PAGE_SIZE >= results.total}
            onClick={() => void search(results.offset + PAGE_SIZE)}
          >
            Suivant →
          </button>
        </nav>
      )}

      {chooser && (
        <InstanceChooser
          hit={chooser.hit}
          instances={chooser.instances}
          run={run}
          error={error}
          onChoose={(instance) => void addTo(chooser.hit, instance)}
          onClose={() => setChooser(null)}
          // Closed while the addition runs, the card's button is disabled: focus goes to the
          // flyout's pause or resume, else to the search field.
          returnFocus={() => document.querySelector<HTMLElement>('.download-flyout-actions button') ?? queryField.current}
        />
      )}
    </section>
  );
}

export function ModpacksPage() {
  const [explorerOpen, setExplorerOpen] = useState(false);
  const filterState = useState(START_FILTERS);
  const resultState = useState(NO_RESULTS);
  if (explorerOpen) {
    return (
      <ModrinthExplorer onBack={() => setExplorerOpen(false)} filterState={filterState} resultState={resultState} />
    );
  }
  return (
    <section className="page modpacks-page" aria-labelledby="page-title">
      <div className="eyebrow">CONTENU MINECRAFT</div>
      <h1 id="page-title">Modpacks</h1>
      <p className="page-line">Parcours et recherche du contenu Minecraft directement depuis Pellux Launcher.</p>
      <button type="button" className="market-source modrinth-source" onClick={() => setExplorerOpen(true)}>
        <img src="/modrinth-logo.png" alt="Modrinth" />
        <span className="market-source-text">
          <span className="eyebrow">CATALOGUE</span>
          <strong>Modrinth</strong>
          <span>Mods, modpacks, resource packs et shaders.</span>
        </span>
        <span className="market-source-arrow" aria-hidden="true">
          →
        </span>
      </button>
    </section>
  );
}
