import { useRef, useState, type ChangeEvent, type Dispatch, type FormEvent, type SetStateAction } from 'react';
import { ChoiceButton } from '../components/ChoiceButton';
import { Dialog } from '../components/Dialog';
import { StableLabel } from '../components/StableLabel';
import { onFirstClick, useRefusalLine, useSingleRun } from '../hooks';
import { errorText } from '../records';
import { EntryMenu, type MenuItem } from './EntryMenu';
import { FolderFilterButton, FolderSelect, FolderTools } from './FolderParts';
import { DeleteConfirmDialog, FolderRenameDialog, NameInput } from './SkinDialogs';
import {
  changeEntry,
  isSlim,
  libraryCount,
  newLocalId,
  readFileAsDataUrl,
  wholeCover,
  withoutKey,
  type SkinLibraryEntry,
  type SkinLibraryFolder,
} from './library';
import { SkinViewer3D } from './SkinViewer3D';

/** What the grid asks of the skins page that owns the library state. */
export interface LibraryActions {
  select: (entry: SkinLibraryEntry) => void;
  openEdit: (entry: SkinLibraryEntry) => void;
  apply: (entry: SkinLibraryEntry) => void;
  sendToCloud: (entry: SkinLibraryEntry) => void;
  duplicate: (entry: SkinLibraryEntry) => void;
  download: (entry: SkinLibraryEntry) => Promise<void>;
  /** Names a profile skin that is only shown, then refreshes; rejects with the core's text. */
  renameRemote: (entry: SkinLibraryEntry, name: string) => Promise<void>;
  remove: (entry: SkinLibraryEntry) => void;
  setMenuId: (id: string | null) => void;
  setNotice: Dispatch<SetStateAction<string>>;
  /** One change to the stored and the shown list; false when the storage refused it. */
  changeBoth: (change: (list: SkinLibraryEntry[]) => SkinLibraryEntry[], report?: boolean) => boolean;
  changeFolders: (change: (list: SkinLibraryFolder[]) => SkinLibraryFolder[]) => boolean;
}

interface GridProps {
  shown: SkinLibraryEntry[];
  folders: SkinLibraryFolder[];
  selectedId: string | null;
  busy: boolean;
  notice: string;
  menuId: string | null;
  sendingId: string | null;
  sentId: string | null;
  actions: LibraryActions;
}

const CLOUD_TEXTS = ['Envoi…', '✓ Envoyé', '☁ Envoyer sur le cloud'];

const entryName = (entry: SkinLibraryEntry) => entry.name || (entry.active ? 'Skin actuel' : 'Skin sans nom');

export function SkinLibraryGrid({ shown, folders, selectedId, busy, notice, menuId, sendingId, sentId, actions }: GridProps) {
  const [filter, setFilter] = useState('all');
  const [newFolder, setNewFolder] = useState('');
  const [folderDialog, setFolderDialog] = useState<{ id: string; text: string } | null>(null);
  const [renameDialog, setRenameDialog] = useState<{ entry: SkinLibraryEntry; text: string; running: boolean } | null>(
    null,
  );
  const [deleting, setDeleting] = useState<SkinLibraryEntry | null>(null);
  const moreButtons = useRef(new Map<string, HTMLButtonElement>());
  const entryNameInput = useRef<HTMLInputElement>(null);

  const unfiled = shown.filter((e) => !e.folderId);
  const visible = filter === 'all' ? shown : filter === 'root' ? unfiled : shown.filter((e) => e.folderId === filter);

  const createFolder = (event: FormEvent) => {
    event.preventDefault();
    const name = newFolder.trim();
    if (!name) return;
    const folder: SkinLibraryFolder = { id: newLocalId('folder-'), name };
    if (!actions.changeFolders((list) => [...list, folder])) return;
    setNewFolder('');
    setFilter(folder.id);
  };

  const coverLine = useRefusalLine(actions.setNotice);
  const chooseCover = async (folderId: string, event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    let cover;
    try {
      cover = await readFileAsDataUrl(file);
    } catch {
      // An unreadable file changes nothing.
      return;
    }
    try {
      await wholeCover(cover);
    } catch (error) {
      coverLine.refuse(errorText(error));
      return;
    }
    if (actions.changeFolders((list) => list.map((f) => (f.id === folderId ? { ...f, cover } : f)))) coverLine.succeeded();
  };

  const saveFolderName = (event: FormEvent) => {
    event.preventDefault();
    if (!folderDialog) return;
    const name = folderDialog.text.trim();
    if (!name) return;
    actions.changeFolders((list) => list.map((f) => (f.id === folderDialog.id ? { ...f, name } : f)));
    setFolderDialog(null);
  };

  const deleteFolder = (folder: SkinLibraryFolder) => {
    if (!window.confirm(`Supprimer « ${folder.name} » ? Les skins retourneront dans la bibliothèque.`)) return;
    actions.changeBoth((list) => list.map((e) => (e.folderId === folder.id ? withoutKey(e, 'folderId') : e)));
    actions.changeFolders((list) => list.filter((f) => f.id !== folder.id));
    setFilter('all');
  };

  const move = (entry: SkinLibraryEntry, folderId: string) => {
    actions.changeBoth((list) =>
      changeEntry(list, entry.id, (e) => (folderId ? { ...e, folderId } : withoutKey(e, 'folderId'))),
    );
  };

  const once = useSingleRun();
  const saveEntryName = async (event: FormEvent) => {
    event.preventDefault();
    if (!renameDialog || renameDialog.running) return;
    const { entry } = renameDialog;
    const name = renameDialog.text.trim();
    if (entry.local === true) {
      actions.changeBoth((list) => changeEntry(list, entry.id, (e) => (name ? { ...e, name } : withoutKey(e, 'name'))));
      setRenameDialog(null);
      return;
    }
    await once('rename', async () => {
      setRenameDialog({ ...renameDialog, running: true });
      try {
        await actions.renameRemote(entry, name);
        setRenameDialog(null);
      } catch (error) {
        actions.setNotice(errorText(error));
        setRenameDialog((current) => current && { ...current, running: false });
      }
    });
  };

  // Closes the menu and gives focus back to its button, so a dialog opened next returns it there.
  const closeMenuTo = (entry: SkinLibraryEntry) => {
    actions.setMenuId(null);
    moreButtons.current.get(entry.id)?.focus();
  };

  const cloudLabel = (entry: SkinLibraryEntry, idle: string) =>
    sendingId === entry.id ? 'Envoi…' : sentId === entry.id ? '✓ Envoyé' : idle;

  const menuItems = (entry: SkinLibraryEntry): MenuItem[] => {
    const hd = (entry.resolution ?? 64) > 64;
    return [
      {
        label: hd ? 'HD · non activable' : 'Appliquer',
        disabled: hd || busy,
        title: hd ? 'Activation désactivée pour les skins HD' : undefined,
        onSelect: () => {
          actions.setMenuId(null);
          actions.apply(entry);
        },
      },
      { label: 'Modifier', onSelect: () => actions.openEdit(entry) },
      {
        label: 'Renommer',
        onSelect: () => {
          closeMenuTo(entry);
          setRenameDialog({ entry, text: entry.name ?? '', running: false });
        },
      },
      {
        label: cloudLabel(entry, 'Envoyer sur le cloud'),
        disabled: sendingId !== null,
        onSelect: () => {
          closeMenuTo(entry);
          actions.sendToCloud(entry);
        },
      },
      { label: 'Dupliquer', onSelect: () => actions.duplicate(entry) },
      { label: 'Télécharger le PNG', onSelect: () => void actions.download(entry) },
      {
        label: 'Supprimer',
        className: 'danger',
        onSelect: () => {
          closeMenuTo(entry);
          if (entry.local !== true) {
            actions.setNotice(
              'Le skin actif Minecraft ne peut pas être supprimé de la bibliothèque distante. Duplique-le d’abord si tu veux une copie locale.',
            );
            return;
          }
          setDeleting(entry);
        },
      },
    ];
  };

  return (
    <section className="skins-library-section" aria-labelledby="skins-library-title">
      <div className="skins-history-head">
        <div>
          <div className="eyebrow">BIBLIOTHÈQUE</div>
          <h2 id="skins-library-title">Mes skins</h2>
        </div>
        <span className="skins-count">{libraryCount(shown.length)}</span>
      </div>

      <form className="skin-folder-create" onSubmit={createFolder}>
        <input
          type="text"
          placeholder="Nouveau dossier de skins…"
          aria-label="Nouveau dossier de skins"
          value={newFolder}
          onChange={(event) => setNewFolder(event.target.value)}
        />
        <button type="submit" className="primary">
          ＋ Créer
        </button>
      </form>

      <div className="skin-folder-strip">
        <ChoiceButton className="skin-folder-filter" active={filter === 'all'} onClick={() => setFilter('all')}>
          Tous · {shown.length}
        </ChoiceButton>
        <ChoiceButton className="skin-folder-filter" active={filter === 'root'} onClick={() => setFilter('root')}>
          Non classés · {unfiled.length}
        </ChoiceButton>
        {folders.map((folder) => (
          <div key={folder.id} className={`skin-folder-chip${filter === folder.id ? ' active' : ''}`}>
            <FolderFilterButton
              className="skin-folder-chip-main"
              active={filter === folder.id}
              cover={folder.cover}
              name={folder.name}
              count={shown.filter((e) => e.folderId === folder.id).length}
              onSelect={() => setFilter(folder.id)}
            />
            <FolderTools
              name={folder.name}
              accept="image/*"
              toolClass="skin-folder-tool"
              onCover={(event) => void chooseCover(folder.id, event)}
              onRename={() => setFolderDialog({ id: folder.id, text: folder.name })}
              onDelete={() => deleteFolder(folder)}
            />
          </div>
        ))}
      </div>

      {shown.length === 0 && !notice && <div className="card empty-card">Aucun skin trouvé sur ce compte.</div>}

      <div className="skins-library">
        {visible.map((entry) => {
          const size = entry.resolution ?? 64;
          const open = menuId === entry.id;
          const className = `skin-library-card${entry.active ? ' active' : ''}${entry.id === selectedId ? ' selected' : ''}`;
          return (
            <div key={entry.id} className={className} onClick={() => actions.select(entry)}>
              <button type="button" className="skin-library-pick" aria-pressed={entry.id === selectedId}>
                <span className="skin-library-thumb">
                  <SkinViewer3D skinUrl={entry.url} variant={entry.variant} compact />
                  {entry.active && <span className="skin-library-badge">ACTIF</span>}
                </span>
                <strong className="skin-library-name">{entryName(entry)}</strong>
                <span className="skin-library-meta">
                  {isSlim(entry.variant) ? 'Alex · Slim' : 'Steve · Classique'} · {size}×{size}
                  {size > 64 ? ' HD' : ''}
                </span>
              </button>
              <FolderSelect
                className="skin-folder-select"
                label={`Dossier de ${entryName(entry)}`}
                value={entry.folderId ?? ''}
                folders={folders}
                onChange={(folderId) => move(entry, folderId)}
              />
              <div className="skin-library-actions" onClick={(event) => event.stopPropagation()}>
                <button
                  type="button"
                  className={`skin-cloud-send${sentId === entry.id ? ' sent' : ''}`}
                  disabled={sendingId !== null}
                  onClick={onFirstClick(() => actions.sendToCloud(entry))}
                >
                  <StableLabel text={cloudLabel(entry, '☁ Envoyer sur le cloud')} longest={CLOUD_TEXTS} />
                </button>
                <button
                  type="button"
                  className="skin-library-more"
                  title="Options"
                  aria-label="Options"
                  aria-haspopup="menu"
                  aria-expanded={open}
                  ref={(node) => {
                    if (node) moreButtons.current.set(entry.id, node);
                    else moreButtons.current.delete(entry.id);
                  }}
                  onClick={() => actions.setMenuId(open ? null : entry.id)}
                >
                  •••
                </button>
                {open && (
                  <EntryMenu
                    className="skin-preset-menu"
                    label={`Options de ${entryName(entry)}`}
                    items={menuItems(entry)}
                    opener={() => moreButtons.current.get(entry.id) ?? null}
                    onClose={() => actions.setMenuId(null)}
                  />
                )}
              </div>
            </div>
          );
        })}
      </div>

      {folderDialog && (
        <FolderRenameDialog
          titleId="skin-folder-rename-title"
          className="skin-delete-modal skin-rename-modal folder-rename-modal"
          backdropClassName="skin-delete-backdrop folder-modal-backdrop"
          eyebrow="DOSSIER DE SKINS"
          text="Choisis un nom clair pour retrouver rapidement tes skins."
          name={folderDialog.text}
          onNameChange={(text) => setFolderDialog({ ...folderDialog, text })}
          onSubmit={saveFolderName}
          onClose={() => setFolderDialog(null)}
        />
      )}

      {renameDialog && (
        <Dialog
          labelledBy="skin-rename-title"
          className="skin-delete-modal skin-rename-modal"
          backdropClassName="skin-delete-backdrop"
          dismissible={!renameDialog.running}
          initialFocus={entryNameInput}
          onDismiss={() => setRenameDialog(null)}
        >
          <form onSubmit={(event) => void saveEntryName(event)}>
            <div className="eyebrow">RENOMMER LE PRESET</div>
            <h2 id="skin-rename-title">Nom du skin</h2>
            <NameInput
              inputRef={entryNameInput}
              placeholder="Nom du skin"
              label="Nom du skin"
              value={renameDialog.text}
              onChange={(text) => setRenameDialog({ ...renameDialog, text })}
            />
            <div className="modal-actions">
              <button type="button" disabled={renameDialog.running} onClick={() => setRenameDialog(null)}>
                Annuler
              </button>
              <button type="submit" className="primary" disabled={renameDialog.running}>
                Enregistrer
              </button>
            </div>
          </form>
        </Dialog>
      )}

      {deleting && (
        <DeleteConfirmDialog
          titleId="skin-delete-title"
          className="skin-delete-modal"
          backdropClassName="skin-delete-backdrop"
          eyebrow="SUPPRIMER LE PRESET"
          title={<>Supprimer « {deleting.name || 'ce skin'} » ?</>}
          cancelLabel="Non, garder"
          confirmLabel="Oui, supprimer"
          onConfirm={() => {
            actions.remove(deleting);
            setDeleting(null);
          }}
          onClose={() => setDeleting(null)}
        >
          Ce preset sera retiré de ta bibliothèque. Cette action est définitive.
        </DeleteConfirmDialog>
      )}
    </section>
  );
}
