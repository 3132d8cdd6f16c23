import { useEffect, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { ChoiceButton } from '../components/ChoiceButton';
import logoUrl from '../assets/pelluxlauncher.png';
import { TextField } from '../components/Field';
import { FileButton } from '../components/FileButton';
import { StableLabel } from '../components/StableLabel';
import { onFirstClick, useAliveRef, useBusyRunner, useRefusalLine, useSingleRun } from '../hooks';
import { errorText, type CloudFolder, type CloudSkin, type PelluxUser } from '../records';
import {
  cloudCount,
  fetchAsDataUrl,
  newEntry,
  readFileAsDataUrl,
  skinFileName,
  skinResolution,
  updateLibrary,
  wholeImage,
  wholeSkinImage,
} from '../skins/library';
import { FolderFilterButton, FolderSelect, FolderTools } from '../skins/FolderParts';
import { DeleteConfirmDialog, FolderRenameDialog } from '../skins/SkinDialogs';
import { SkinViewer3D } from '../skins/SkinViewer3D';
import type { ActiveAccountProps } from './accountPage';
import '../skins/skins.css';

const COPIED_MS = 1300;
const ADDED_MS = 1400;


/** The cloud skin's name as a file name: its name without a final ".png" (any case). */
const uploadName = (fileName: string) => fileName.replace(/\.png$/i, '');

export function CloudSkinsPage({ account }: ActiveAccountProps) {
  const alive = useAliveRef();
  const [loaded, setLoaded] = useState(false);
  const [uploadModel, setUploadModel] = useState('steve');
  const [user, setUser] = useState<PelluxUser | null>(null);
  const [skins, setSkins] = useState<CloudSkin[]>([]);
  const [folders, setFolders] = useState<CloudFolder[]>([]);
  const [identifier, setIdentifier] = useState('');
  const [password, setPassword] = useState('');
  const [email, setEmail] = useState('');
  const [username, setUsername] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [mode, setMode] = useState<'login' | 'register'>('login');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [filter, setFilter] = useState('all');
  const [newFolder, setNewFolder] = useState('');
  const [creatingFolder, setCreatingFolder] = useState(false);
  const [renaming, setRenaming] = useState<{ folder: CloudFolder; text: string; running: boolean } | null>(null);
  const [deletingFolder, setDeletingFolder] = useState<{ folder: CloudFolder; running: boolean } | null>(null);
  const [deletingSkin, setDeletingSkin] = useState<{ skin: CloudSkin; running: boolean } | null>(null);
  const [previews, setPreviews] = useState<Record<string, string> | null>(null);
  const [copied, setCopied] = useState('');
  const [added, setAdded] = useState('');
  // Skins whose addition to the library runs: a second press before it ends would store a twin.
  const adding = useRef(new Set<string>());
  const [addingSkins, setAddingSkins] = useState<ReadonlySet<string>>(new Set());
  const timers = useRef(new Set<number>());

  // Marks clear themselves; none outlives the page.
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) window.clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const mark = (set: (value: string) => void, value: string, ms: number) => {
    set(value);
    const timer = window.setTimeout(() => {
      timers.current.delete(timer);
      set('');
    }, ms);
    timers.current.add(timer);
  };

  const fetchLists = async () => {
    const list = await window.launcher.pelluxSkinsList();
    if (alive.current) setSkins(list);
    const folderList = await window.launcher.pelluxSkinsFolders();
    if (alive.current) setFolders(folderList);
  };

  useEffect(() => {
    (async () => {
      try {
        const me = await window.launcher.pelluxSkinsMe();
        if (!alive.current) return;
        setUser(me);
        if (me) {
          const [list, folderList] = await Promise.all([
            window.launcher.pelluxSkinsList(),
            window.launcher.pelluxSkinsFolders(),
          ]);
          if (!alive.current) return;
          setSkins(list);
          setFolders(folderList);
        } else {
          setSkins([]);
          setFolders([]);
        }
      } catch (failure) {
        if (alive.current) setError(errorText(failure));
      } finally {
        if (alive.current) setLoaded(true);
      }
    })();
  }, [alive]);

  // Previews follow the user and the list; a set made for an older list is dropped.
  useEffect(() => {
    if (!user) {
      setPreviews(null);
      return undefined;
    }
    let current = true;
    Promise.all(
      skins.map((skin) =>
        window.launcher.pelluxSkinsSkinData(skin.filename).then(
          (data) => [skin.filename, data] as const,
          () => [skin.filename, skin.url] as const,
        ),
      ),
    ).then((pairs) => {
      if (current) setPreviews(Object.fromEntries(pairs));
    });
    return () => {
      current = false;
    };
  }, [user, skins]);

  const runBusy = useBusyRunner(alive, setBusy, setError);
  const once = useSingleRun();

  const signIn = async (event: FormEvent) => {
    event.preventDefault();
    await runBusy(async () => {
      const me = await window.launcher.pelluxSkinsLogin(identifier, password);
      if (!alive.current) return;
      setUser(me);
      setPassword('');
      await fetchLists();
    });
  };

  const register = async (event: FormEvent) => {
    event.preventDefault();
    setError('');
    if (newPassword !== confirm) {
      setError('Les mots de passe ne correspondent pas.');
      return;
    }
    await runBusy(async () => {
      const me = await window.launcher.pelluxSkinsRegister(email, username, newPassword);
      if (!alive.current) return;
      setUser(me);
      setNewPassword('');
      setConfirm('');
      await fetchLists();
    });
  };

  const signOut = () =>
    once('sign-out', async () => {
      try {
        await window.launcher.pelluxSkinsLogout();
      } catch {
        // Still signed in: nothing changes.
        return;
      }
      if (!alive.current) return;
      setUser(null);
      setSkins([]);
      setFolders([]);
      setFilter('all');
      setPreviews(null);
    });

  const upload = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    await runBusy(async () => {
      const data = await readFileAsDataUrl(file);
      // The service would keep a cut PNG that the library later refuses.
      await wholeSkinImage(data);
      const skin = await window.launcher.pelluxSkinsUpload(data, uploadName(file.name), uploadModel);
      if (alive.current) setSkins((list) => [skin, ...list]);
    });
  };

  const imageOf = async (skin: CloudSkin): Promise<string> => {
    const preview = previews?.[skin.filename];
    if (preview) return preview;
    return String(await window.launcher.pelluxSkinsSkinData(skin.filename));
  };

  const copyUrl = (skin: CloudSkin) => {
    navigator.clipboard?.writeText(skin.url).then(
      () => {
        if (alive.current) mark(setCopied, skin.filename, COPIED_MS);
      },
      () => {},
    );
  };

  // One save dialog per skin at a time.
  const download = (skin: CloudSkin) =>
    once(`download:${skin.filename}`, async () => {
      try {
        let data = await imageOf(skin);
        if (!data.startsWith('data:')) data = await fetchAsDataUrl(data);
        await window.launcher.exportSkinPng(skinFileName(skin.name), data);
      } catch (failure) {
        if (alive.current) setError(errorText(failure));
      }
    });

  const addToLibrary = async (skin: CloudSkin) => {
    if (!account) {
      setError('Connecte d’abord un compte Minecraft pour ajouter ce skin à sa bibliothèque.');
      return;
    }
    const uuid = account.uuid;
    const key = skin.filename;
    if (adding.current.has(key)) return;
    adding.current.add(key);
    setAddingSkins(new Set(adding.current));
    try {
      const image = await imageOf(skin);
      const size = await wholeSkinImage(image);
      const resolution = skinResolution(size.width, size.height);
      if (resolution === null) {
        throw new Error(`Dimensions de skin non prises en charge : ${size.width}x${size.height}`);
      }
      const entry = newEntry({
        url: image,
        variant: skin.model === 'alex' ? 'SLIM' : 'CLASSIC',
        name: skin.name,
        resolution,
      });
      updateLibrary(uuid, (list) => [...list, entry]);
      if (!alive.current) return;
      mark(setAdded, skin.filename, ADDED_MS);
      setError('');
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      adding.current.delete(key);
      if (alive.current) setAddingSkins(new Set(adding.current));
    }
  };

  const createFolder = async (event: FormEvent) => {
    event.preventDefault();
    const name = newFolder.trim();
    if (!name) return;
    await once('folder-create', async () => {
      setCreatingFolder(true);
      try {
        const folder = await window.launcher.pelluxSkinsFolderCreate(name);
        if (!alive.current) return;
        setFolders((list) => [...list, folder]);
        setFilter(folder.id);
        setNewFolder('');
      } catch (failure) {
        if (alive.current) setError(errorText(failure));
      } finally {
        if (alive.current) setCreatingFolder(false);
      }
    });
  };

  const replaceFolder = (next: CloudFolder) => {
    setFolders((list) => list.map((f) => (f.id === next.id ? next : f)));
  };

  const saveRename = async (event: FormEvent) => {
    event.preventDefault();
    if (!renaming || renaming.running) return;
    const name = renaming.text.trim();
    if (!name) return;
    await once('folder-rename', async () => {
      setRenaming({ ...renaming, running: true });
      try {
        replaceFolder(await window.launcher.pelluxSkinsFolderRename(renaming.folder.id, name));
        if (alive.current) setRenaming(null);
      } catch (failure) {
        if (!alive.current) return;
        setError(errorText(failure));
        setRenaming((current) => current && { ...current, running: false });
      }
    });
  };

  const coverLine = useRefusalLine(setError);
  const changeCover = async (folder: CloudFolder, event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    let data;
    try {
      data = await readFileAsDataUrl(file);
    } catch {
      return;
    }
    try {
      await wholeImage(data);
      replaceFolder(await window.launcher.pelluxSkinsFolderCover(folder.id, data));
      if (alive.current) coverLine.succeeded();
    } catch (failure) {
      if (alive.current) coverLine.refuse(errorText(failure));
    }
  };

  const confirmFolderDelete = async () => {
    if (!deletingFolder || deletingFolder.running) return;
    const { folder } = deletingFolder;
    await once('folder-delete', async () => {
      setDeletingFolder({ folder, running: true });
      try {
        await window.launcher.pelluxSkinsFolderDelete(folder.id);
        if (!alive.current) return;
        setFolders((list) => list.filter((f) => f.id !== folder.id));
        setSkins((list) => list.map((s) => (s.folderId === folder.id ? { ...s, folderId: null } : s)));
        setFilter('all');
        setDeletingFolder(null);
      } catch (failure) {
        if (!alive.current) return;
        setError(errorText(failure));
        setDeletingFolder({ folder, running: false });
      }
    });
  };

  const moveSkin = async (skin: CloudSkin, folderId: string) => {
    const target = folderId || null;
    try {
      await window.launcher.pelluxSkinsSkinFolder(skin.filename, target);
      if (alive.current) {
        setSkins((list) => list.map((s) => (s.filename === skin.filename ? { ...s, folderId: target } : s)));
      }
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    }
  };

  const confirmSkinDelete = async () => {
    if (!deletingSkin || deletingSkin.running) return;
    const { skin } = deletingSkin;
    await once('skin-delete', async () => {
      setError('');
      setDeletingSkin({ skin, running: true });
      try {
        await window.launcher.pelluxSkinsDelete(skin.filename);
        if (!alive.current) return;
        setSkins((list) => list.filter((s) => s.filename !== skin.filename));
        setDeletingSkin(null);
      } catch (failure) {
        if (!alive.current) return;
        setError(errorText(failure));
        setDeletingSkin({ skin, running: false });
      }
    });
  };

  const errorBox = error && (
    <div className="error-box" role="alert">
      {error}
    </div>
  );

  // A slow service shows the page's head and a loading line, not an empty page.
  if (!loaded)
    return (
      <div className="cloud-page" aria-busy="true">
        <div className="cloud-head">
          <div>
            <div className="cloud-kicker">PELLUX CLOUD</div>
            <h1>Skins en ligne</h1>
            <p role="status">Chargement…</p>
          </div>
        </div>
      </div>
    );

  if (!user) {
    const signingIn = mode === 'login';
    return (
      <div className="cloud-page cloud-login-page">
        <div className="cloud-login-card">
          <img className="cloud-login-logo" src={logoUrl} alt="Pellux Launcher" />
          <div className="cloud-kicker">PELLUX CLOUD</div>
          <h1>{signingIn ? 'Connecte ta bibliothèque' : 'Crée ton compte'}</h1>
          <p>
            {signingIn
              ? 'Retrouve les skins de ton compte Pellux Skins directement dans le launcher.'
              : 'Crée ton compte Pellux Skins sans quitter le launcher.'}
          </p>
          {signingIn ? (
            <form className="cloud-login-form" onSubmit={(event) => void signIn(event)}>
              <TextField
                label="Email ou pseudo"
                autoComplete="username"
                required
                value={identifier}
                onChange={setIdentifier}
              />
              <TextField
                label="Mot de passe"
                type="password"
                autoComplete="current-password"
                required
                value={password}
                onChange={setPassword}
              />
              {errorBox}
              <button type="submit" className="primary cloud-login-submit" disabled={busy}>
                <StableLabel text={busy ? 'Connexion…' : 'Se connecter'} longest={['Se connecter', 'Connexion…']} />
              </button>
            </form>
          ) : (
            <form className="cloud-login-form" onSubmit={(event) => void register(event)}>
              <TextField label="Email" type="email" autoComplete="email" required value={email} onChange={setEmail} />
              <TextField
                label="Pseudo"
                autoComplete="username"
                required
                minLength={3}
                maxLength={24}
                value={username}
                onChange={setUsername}
              />
              <TextField
                label="Mot de passe"
                type="password"
                autoComplete="new-password"
                required
                minLength={10}
                value={newPassword}
                onChange={setNewPassword}
              />
              <TextField
                label="Confirmer le mot de passe"
                type="password"
                autoComplete="new-password"
                required
                minLength={10}
                value={confirm}
                onChange={setConfirm}
              />
              {errorBox}
              <button type="submit" className="primary cloud-login-submit" disabled={busy}>
                <StableLabel text={busy ? 'Création…' : 'Créer mon compte'} longest={['Créer mon compte', 'Création…']} />
              </button>
            </form>
          )}
          <button
            type="button"
            className="cloud-auth-switch"
            onClick={() => {
              setMode(signingIn ? 'register' : 'login');
              setError('');
            }}
          >
            {signingIn ? 'Pas encore de compte ? · Créer un compte' : 'J’ai déjà un compte · Se connecter'}
          </button>
          <p className="cloud-login-note">Même compte que sur Pellux Skins · session sécurisée par Windows</p>
        </div>
      </div>
    );
  }

  const unfiled = skins.filter((s) => !s.folderId);
  const visible = filter === 'all' ? skins : filter === 'root' ? unfiled : skins.filter((s) => s.folderId === filter);

  return (
    <div className="cloud-page">
      <div className="cloud-head">
        <div>
          <div className="cloud-kicker">PELLUX CLOUD</div>
          <h1>Skins en ligne</h1>
          <p>
            Connecté en tant que <b>{user.username}</b> · {cloudCount(skins.length)}
          </p>
        </div>
        <div className="cloud-head-actions">
          <select aria-label="Modèle" value={uploadModel} onChange={(event) => setUploadModel(event.target.value)}>
            <option value="steve">Steve</option>
            <option value="alex">Alex</option>
          </select>
          <FileButton
            className={`button primary cloud-upload${busy ? ' is-busy' : ''}`}
            accept="image/png"
            disabled={busy}
            onChange={(event) => void upload(event)}
          >
            <StableLabel text={busy ? 'Envoi…' : '+ Ajouter au cloud'} longest={['+ Ajouter au cloud', 'Envoi…']} />
          </FileButton>
          <button type="button" className="secondary" onClick={() => void signOut()}>
            Déconnexion
          </button>
        </div>
      </div>

      {errorBox}

      <div className="cloud-folders">
        <form className="cloud-folder-create" onSubmit={(event) => void createFolder(event)}>
          <input
            type="text"
            placeholder="Nouveau dossier…"
            aria-label="Nouveau dossier"
            value={newFolder}
            onChange={(event) => setNewFolder(event.target.value)}
          />
          <button type="submit" disabled={creatingFolder || !newFolder.trim()}>
            ＋ Dossier
          </button>
        </form>
        <div className="cloud-folder-list">
          <ChoiceButton className="cloud-folder-card" active={filter === 'all'} onClick={() => setFilter('all')}>
            <span aria-hidden="true">▦</span> <b>Tous les skins</b> <span>{skins.length}</span>
          </ChoiceButton>
          <ChoiceButton className="cloud-folder-card" active={filter === 'root'} onClick={() => setFilter('root')}>
            <span aria-hidden="true">⌂</span> <b>Non classés</b> <span>{unfiled.length}</span>
          </ChoiceButton>
          {folders.map((folder) => (
            <div key={folder.id} className={`cloud-folder-card${filter === folder.id ? ' active' : ''}`}>
              <FolderFilterButton
                className="cloud-folder-main"
                active={filter === folder.id}
                cover={folder.coverUrl}
                name={folder.name}
                count={cloudCount(skins.filter((s) => s.folderId === folder.id).length)}
                onSelect={() => setFilter(folder.id)}
              />
              <div className="cloud-folder-tools">
                <FolderTools
                  name={folder.name}
                  accept="image/png,image/jpeg,image/webp"
                  onCover={(event) => void changeCover(folder, event)}
                  onRename={() => setRenaming({ folder, text: folder.name, running: false })}
                  onDelete={() => setDeletingFolder({ folder, running: false })}
                />
              </div>
            </div>
          ))}
        </div>
      </div>

      <div className="cloud-grid">
        {visible.map((skin) => (
          <div key={skin.filename} className="cloud-skin-card">
            <SkinViewer3D
              skinUrl={previews?.[skin.filename] ?? ''}
              variant={skin.model === 'alex' ? 'SLIM' : 'CLASSIC'}
              compact
              interactive
            />
            <b className="cloud-skin-name">{skin.name}</b>
            <span className="cloud-skin-model">{skin.model === 'alex' ? 'Alex' : 'Steve'}</span>
            <FolderSelect
              className="cloud-move-select"
              label={`Dossier de ${skin.name}`}
              value={skin.folderId ?? ''}
              folders={folders}
              onChange={(folderId) => void moveSkin(skin, folderId)}
            />
            <div className="cloud-actions cloud-actions-three">
              <button
                type="button"
                className={copied === skin.filename ? 'is-success' : undefined}
                onClick={() => copyUrl(skin)}
              >
                <StableLabel text={copied === skin.filename ? '✓ Copié' : 'Copier l’URL'} longest={['Copier l’URL', '✓ Copié']} />
              </button>
              <button
                type="button"
                className={added === skin.filename ? 'is-success' : undefined}
                disabled={addingSkins.has(skin.filename)}
                onClick={onFirstClick(() => void addToLibrary(skin))}
              >
                <StableLabel
                  text={added === skin.filename ? '✓ Ajouté' : 'Ajouter à la bibliothèque'}
                  longest={['Ajouter à la bibliothèque', '✓ Ajouté']}
                />
              </button>
              <button type="button" onClick={() => void download(skin)}>
                Télécharger
              </button>
              <button type="button" className="danger" onClick={() => setDeletingSkin({ skin, running: false })}>
                Supprimer
              </button>
            </div>
          </div>
        ))}
      </div>
      {skins.length === 0 && <div className="empty-state">Aucun skin dans ton Pellux Cloud pour le moment.</div>}

      {renaming && (
        <FolderRenameDialog
          titleId="cloud-folder-rename-title"
          className="cloud-delete-modal folder-rename-modal"
          backdropClassName="cloud-modal-backdrop folder-modal-backdrop"
          eyebrow="DOSSIER PELLUX CLOUD"
          text="Le nouveau nom sera synchronisé sur Pellux Skins et dans ton launcher."
          running={renaming.running}
          name={renaming.text}
          onNameChange={(text) => setRenaming({ ...renaming, text })}
          onSubmit={(event) => void saveRename(event)}
          onClose={() => setRenaming(null)}
        />
      )}

      {deletingFolder && (
        <DeleteConfirmDialog
          titleId="cloud-folder-delete-title"
          className="cloud-delete-modal folder-delete-modal"
          backdropClassName="cloud-modal-backdrop folder-delete-backdrop"
          eyebrow="SUPPRIMER LE DOSSIER"
          title={<>Supprimer « {deletingFolder.folder.name} » ?</>}
          running={deletingFolder.running}
          cancelLabel="Annuler"
          confirmClassName="danger folder-delete-confirm"
          confirmLabel="Supprimer le dossier"
          runningLabel="Suppression…"
          onConfirm={() => void confirmFolderDelete()}
          onClose={() => setDeletingFolder(null)}
        >
          Le dossier sera supprimé, mais <b>aucun skin ne sera perdu</b>. Tous ses skins retourneront automatiquement
          dans <b>Non classés</b>.
        </DeleteConfirmDialog>
      )}

      {deletingSkin && (
        <DeleteConfirmDialog
          titleId="cloud-skin-delete-title"
          className="cloud-delete-modal"
          backdropClassName="cloud-modal-backdrop"
          eyebrow="SUPPRIMER DU CLOUD"
          title={<>Supprimer {deletingSkin.skin.name} ?</>}
          running={deletingSkin.running}
          cancelLabel="Annuler"
          confirmLabel="Supprimer"
          runningLabel="Suppression…"
          onConfirm={() => void confirmSkinDelete()}
          onClose={() => setDeletingSkin(null)}
        >
          Le skin sera retiré de ta bibliothèque Pellux Cloud. Cette action est définitive.
        </DeleteConfirmDialog>
      )}
    </div>
  );
}
