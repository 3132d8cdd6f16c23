import { useCallback, useEffect, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { Choices, Field, TextField } from '../components/Field';
import { raiseWindowEvent, WINDOW_EVENTS } from '../bridge/windowEvents';
import { Dialog } from '../components/Dialog';
import { StableLabel } from '../components/StableLabel';
import { useAliveRef, useSingleRun } from '../hooks';
import {
  errorText,
  type GameVersionEntry,
  type LoaderType,
  type LoaderVersionEntry,
  type MinecraftInstance,
  type ServerProfile,
} from '../records';
import { isPersonal } from './instances';
import { wholeImage } from '../skins/library';
import { instancesStore, useInstances } from '../stores';
import './instances.css';

export const LOADERS: ReadonlyArray<{ id: LoaderType; label: string }> = [
  { id: 'vanilla', label: 'Vanilla' },
  { id: 'fabric', label: 'Fabric' },
  { id: 'forge', label: 'Forge' },
  { id: 'neoforge', label: 'NeoForge' },
  { id: 'quilt', label: 'Quilt' },
];

const DEFAULT_VERSION = '1.21.1';
const ICON_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
export const ICON_MAX_BYTES = 2_500_000;

/** "8 Go RAM", "2.5 Go RAM": gigabytes to one decimal, no trailing zero. */
export function ramTag(memoryMaxMb: number | null | undefined): string | null {
  if (!memoryMaxMb) return null;
  return `${Math.round((memoryMaxMb / 1024) * 10) / 10} Go RAM`;
}

export function playTimeTag(seconds: number | null | undefined): string | null {
  if (!seconds || seconds <= 0) return null;
  return `${Math.floor(seconds / 3600)} h jouées`;
}

function readAsDataUrl(file: File): Promise<string | null> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' && reader.result ? reader.result : null);
    reader.onerror = () => reject(reader.error ?? new Error('Lecture du fichier impossible'));
    reader.readAsDataURL(file);
  });
}

function versionIds(list: readonly GameVersionEntry[]): string[] {
  return list.map((entry) => entry.id).filter(Boolean);
}

function loaderVersionsOf(list: readonly LoaderVersionEntry[]): string[] {
  return list.map((entry) => entry.version).filter(Boolean);
}

interface CreateForm {
  name: string;
  minecraftVersion: string;
  loader: LoaderType;
  loaderVersion: string;
}

function InstanceCard({
  instance,
  catalogIcon,
  installing,
  onPin,
  onIconFile,
  onResetIcon,
  onInstall,
  onOpenFolder,
  onDelete,
}: {
  instance: MinecraftInstance;
  catalogIcon: string | null;
  installing: boolean;
  onPin: () => void;
  onIconFile: (file: File | undefined) => void;
  onResetIcon: () => void;
  onInstall: () => void;
  onOpenFolder: () => void;
  onDelete: () => void;
}) {
  const personal = isPersonal(instance);
  const art = personal ? instance.customIcon : catalogIcon;
  const tags = [instance.loader, instance.loaderVersion || null, ramTag(instance.memoryMaxMb), playTimeTag(instance.playTimeSeconds)];
  return (
    <article className="card instance-card">
      <div className="instance-art">
        {art ? <img src={art} alt="" /> : <span>{(Array.from(instance.name)[0] ?? '').toUpperCase()}</span>}
      </div>
      <h2 className="one-line" title={instance.name}>
        {instance.name}
      </h2>
      <p className="instance-version">Minecraft {instance.minecraftVersion}</p>
      <div className="tags">
        {tags
          .filter((tag): tag is string => Boolean(tag))
          .map((tag, index) => (
            <span key={index} className="tag">
              {tag}
            </span>
          ))}
      </div>
      <div className="instance-actions">
        {personal && (
          <>
            <button type="button" className={instance.pinned ? 'pin-active' : undefined} onClick={onPin}>
              {instance.pinned ? 'Désépingler' : 'Épingler'}
            </button>
            <label className="instance-icon-button">
              Changer l'icône
              <input
                type="file"
                className="visually-hidden"
                accept="image/png,image/jpeg,image/webp"
                onChange={(event: ChangeEvent<HTMLInputElement>) => {
                  const file = event.target.files?.[0];
                  event.target.value = '';
                  onIconFile(file);
                }}
              />
            </label>
            {instance.customIcon && (
              <button type="button" onClick={onResetIcon}>
                Réinitialiser l'icône
              </button>
            )}
          </>
        )}
        <button type="button" disabled={installing} onClick={onInstall}>
          Installer / réparer
        </button>
        <button type="button" onClick={onOpenFolder}>
          Dossier
        </button>
        <button type="button" className="danger" onClick={onDelete}>
          Supprimer
        </button>
      </div>
    </article>
  );
}

export function InstancesPage() {
  const alive = useAliveRef();
  const once = useSingleRun();
  const instances = useInstances();
  const [catalog, setCatalog] = useState<Record<string, ServerProfile>>({});
  const [formOpen, setFormOpen] = useState(false);
  const [form, setForm] = useState<CreateForm>({
    name: '',
    minecraftVersion: DEFAULT_VERSION,
    loader: 'vanilla',
    loaderVersion: '',
  });
  const [versions, setVersions] = useState<string[]>([]);
  const [loaderVersions, setLoaderVersions] = useState<string[]>([]);
  const [loadingLoaders, setLoadingLoaders] = useState(false);
  const [installing, setInstalling] = useState<ReadonlySet<string>>(new Set());
  const [toDelete, setToDelete] = useState<MinecraftInstance | null>(null);
  const [deleting, setDeleting] = useState(false);
  const creating = useRef(false);
  const [createBusy, setCreateBusy] = useState(false);
  const cancelButton = useRef<HTMLButtonElement>(null);

  // A failed read keeps the list as it was.
  const reload = useCallback(() => instancesStore.refresh().then(() => {}, () => {}), []);

  // The list itself comes from the shared store, read when first shown and on each change event.
  useEffect(() => {
    window.launcher.getMinecraftVersions().then(
      (list) => {
        if (!alive.current) return;
        const ids = versionIds(list);
        setVersions(ids);
        if (ids.length > 0) setForm((current) => ({ ...current, minecraftVersion: ids[0] }));
      },
      () => {},
    );
    window.launcher.getServerCatalog(false).then(
      (answer) => {
        if (!alive.current) return;
        setCatalog(Object.fromEntries(answer.servers.map((profile) => [profile.id, profile])));
      },
      () => {},
    );
  }, [alive]);

  // Loader versions follow the loader and the game version; an answer for an earlier choice is dropped,
  // or a Forge instance could get a Fabric build.
  const { loader, minecraftVersion } = form;
  useEffect(() => {
    if (loader === 'vanilla') {
      setLoaderVersions([]);
      setLoadingLoaders(false);
      setForm((current) => ({ ...current, loaderVersion: '' }));
      return undefined;
    }
    let superseded = false;
    setLoadingLoaders(true);
    window.launcher.getLoaderVersions(loader, minecraftVersion).then(
      (list) => {
        if (superseded) return;
        const found = loaderVersionsOf(list);
        setLoaderVersions(found);
        setForm((current) => ({ ...current, loaderVersion: found[0] ?? '' }));
        setLoadingLoaders(false);
      },
      () => {
        if (superseded) return;
        setLoaderVersions([]);
        setForm((current) => ({ ...current, loaderVersion: '' }));
        setLoadingLoaders(false);
      },
    );
    return () => {
      superseded = true;
    };
  }, [loader, minecraftVersion]);

  const setField = <K extends keyof CreateForm>(key: K, value: CreateForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));

  // One creation at a time: a second click or Enter before the answer would make a twin.
  const create = async (event: FormEvent) => {
    event.preventDefault();
    if (creating.current || !form.name.trim() || !form.minecraftVersion.trim()) return;
    creating.current = true;
    setCreateBusy(true);
    try {
      await window.launcher.createInstance({
        name: form.name,
        minecraftVersion: form.minecraftVersion,
        loader: form.loader,
        loaderVersion: form.loaderVersion,
      });
      if (!alive.current) return;
      setForm((current) => ({ ...current, name: '' }));
      setFormOpen(false);
      await reload();
    } catch (failure) {
      window.alert(errorText(failure));
    } finally {
      creating.current = false;
      if (alive.current) setCreateBusy(false);
    }
  };

  const changeIcon = async (instance: MinecraftInstance, file: File | undefined) => {
    if (!file) return;
    if (!ICON_TYPES.includes(file.type)) {
      window.alert('Choisis une image PNG, JPG/JPEG ou WEBP.');
      return;
    }
    if (file.size > ICON_MAX_BYTES) {
      window.alert('Image trop lourde : maximum 2,5 Mo.');
      return;
    }
    await setIcon(instance, readAsDataUrl(file).then((data) => (data === null ? null : wholeImage(data))));
  };

  /** Sends the icon (null removes it) once it is read, then reads the list again; a failure alerts. */
  const setIcon = async (instance: MinecraftInstance, icon: Promise<string | null>) => {
    try {
      await window.launcher.setInstanceIcon(instance.id, await icon);
      await reload();
    } catch (failure) {
      window.alert(errorText(failure));
    }
  };

  const togglePin = (instance: MinecraftInstance) =>
    once(`pin:${instance.id}`, async () => {
      try {
        await window.launcher.updatePersonalProfile({
          id: instance.id,
          pinned: !instance.pinned,
          description: instance.customDescription ?? null,
          banner: instance.customBanner ?? null,
          accent: instance.customAccent ?? null,
          serverHost: instance.serverHost ?? null,
          serverPort: instance.serverPort ?? null,
          autoConnect: instance.autoConnect,
        });
      } catch (failure) {
        window.alert(errorText(failure));
        return;
      }
      await reload();
      raiseWindowEvent(WINDOW_EVENTS.instancesChanged);
    });

  const install = (instance: MinecraftInstance) =>
    once(`install:${instance.id}`, async () => {
      setInstalling((current) => new Set(current).add(instance.id));
      try {
        await window.launcher.installInstance(instance.id);
        window.alert('Instance installée / réparée.');
      } catch (failure) {
        window.alert(errorText(failure));
      } finally {
        if (alive.current) {
          setInstalling((current) => {
            const next = new Set(current);
            next.delete(instance.id);
            return next;
          });
        }
      }
    });

  const confirmDelete = async () => {
    if (!toDelete || deleting) return;
    const target = toDelete;
    await once('delete', async () => {
      setDeleting(true);
      try {
        await window.launcher.deleteInstance(target.id);
        if (!alive.current) return;
        setToDelete(null);
        // The sidebar drops a deleted pinned instance at once.
        raiseWindowEvent(WINDOW_EVENTS.instancesChanged);
        await reload();
      } catch (failure) {
        window.alert(errorText(failure));
      } finally {
        if (alive.current) setDeleting(false);
      }
    });
  };

  const loaderVersionField = () => {
    if (form.loader === 'vanilla') return <input type="text" disabled value="Vanilla" aria-label="Version loader" />;
    if (loadingLoaders) return <input type="text" disabled value="Chargement…" aria-label="Version loader" />;
    if (loaderVersions.length > 0) {
      return (
        <select
          aria-label="Version loader"
          value={form.loaderVersion}
          onChange={(event) => setField('loaderVersion', event.target.value)}
        >
          {loaderVersions.map((version) => (
            <option key={version} value={version}>
              {version}
            </option>
          ))}
        </select>
      );
    }
    return (
      <input
        type="text"
        aria-label="Version loader"
        placeholder="Version manuelle"
        value={form.loaderVersion}
        onChange={(event) => setField('loaderVersion', event.target.value)}
      />
    );
  };

  return (
    <section className="page instances-page" aria-labelledby="page-title">
      <div className="page-heading-row">
        <div>
          <div className="eyebrow">BIBLIOTHÈQUE</div>
          <h1 id="page-title">Instances</h1>
          <p className="page-line">Chaque instance possède son propre dossier Minecraft.</p>
        </div>
        <button type="button" className="primary" aria-expanded={formOpen} onClick={() => setFormOpen((on) => !on)}>
          + Nouvelle instance
        </button>
      </div>

      {formOpen && (
        <form className="card create-form" onSubmit={(event) => void create(event)}>
          <TextField label="Nom" placeholder="Cobblemon" value={form.name} onChange={(text) => setField('name', text)} />
          <Field label="Minecraft">
            {versions.length > 0 ? (
              <Choices
                value={form.minecraftVersion}
                choices={versions.map((version) => ({ id: version, label: version }))}
                onChange={(version) => setField('minecraftVersion', version)}
              />
            ) : (
              <input
                type="text"
                value={form.minecraftVersion}
                onChange={(event) => setField('minecraftVersion', event.target.value)}
              />
            )}
          </Field>
          <Field label="Loader">
            <Choices value={form.loader} choices={LOADERS} onChange={(loader) => setField('loader', loader)} />
          </Field>
          <div className="field">
            <span className="field-label" aria-hidden="true">
              Version loader
            </span>
            {loaderVersionField()}
          </div>
          <button type="submit" className="primary" disabled={createBusy}>
            Créer
          </button>
        </form>
      )}

      {instances.length === 0 && !formOpen && (
        <div className="card empty-card">
          <div className="empty-icon" aria-hidden="true">
            ◫
          </div>
          <h2>Aucune instance</h2>
          <p>Crée ton premier profil Minecraft.</p>
        </div>
      )}

      <div className="instance-grid">
        {instances.map((instance) => (
          <InstanceCard
            key={instance.id}
            instance={instance}
            catalogIcon={
              instance.sourceProfileId ? (catalog[instance.sourceProfileId]?.branding?.icon ?? null) : null
            }
            installing={installing.has(instance.id)}
            onPin={() => void togglePin(instance)}
            onIconFile={(file) => void changeIcon(instance, file)}
            onResetIcon={() => void once(`icon:${instance.id}`, () => setIcon(instance, Promise.resolve(null)))}
            onInstall={() => void install(instance)}
            onOpenFolder={() => void once(`folder:${instance.id}`, () => window.launcher.openInstanceFolder(instance.id).then(() => {}, () => {}))}
            onDelete={() => setToDelete(instance)}
          />
        ))}
      </div>

      {toDelete && (
        <Dialog
          labelledBy="instance-delete-title"
          className="instance-delete-modal"
          backdropClassName="pellux-modal-backdrop"
          dismissible={!deleting}
          initialFocus={cancelButton}
          onDismiss={() => setToDelete(null)}
        >
          <div className="instance-delete-icon" aria-hidden="true">
            ×
          </div>
          <div className="eyebrow">SUPPRIMER L'INSTANCE</div>
          <h2 id="instance-delete-title" title={toDelete.name}>
            Supprimer « {toDelete.name} » ?
          </h2>
          <p className="modal-text">
            L'instance et tous ses fichiers Minecraft seront supprimés de cet ordinateur. Cette action est définitive.
          </p>
          <div className="instance-delete-actions">
            <button ref={cancelButton} type="button" disabled={deleting} onClick={() => setToDelete(null)}>
              Non, garder
            </button>
            <button type="button" className="danger" disabled={deleting} onClick={() => void confirmDelete()}>
              <StableLabel text={deleting ? 'Suppression…' : 'Oui, supprimer'} longest={['Oui, supprimer', 'Suppression…']} />
            </button>
          </div>
        </Dialog>
      )}
    </section>
  );
}
