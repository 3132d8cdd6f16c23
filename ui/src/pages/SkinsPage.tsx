import { useEffect, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { ChoiceButton } from '../components/ChoiceButton';
import { FileButton } from '../components/FileButton';
import { onFirstClick, useAliveRef, useSingleRun } from '../hooks';
import { errorText, type Account } from '../records';
import {
  applyNotice,
  changeEntry,
  cloudSendNotice,
  fetchAsDataUrl,
  hdApplyNotice,
  importSizeError,
  isSlim,
  markApplied,
  mergeProfile,
  newEntry,
  newLocalId,
  profileListNotice,
  readFileAsDataUrl,
  readFolders,
  refreshNotice,
  RESOLUTIONS,
  shownList,
  SKIN_TEXTS,
  skinFileName,
  skinResolution,
  updateFolders,
  updateLibrary,
  wholeSkinImage,
  withoutKey,
  type ProfileSkin,
  type SkinLibraryEntry,
  type SkinLibraryFolder,
} from '../skins/library';
import { NameInput } from '../skins/SkinDialogs';
import { SkinLibraryGrid, type LibraryActions } from '../skins/SkinLibraryGrid';
import { SkinViewer3D } from '../skins/SkinViewer3D';
import type { ActiveAccountProps } from './accountPage';
import '../skins/skins.css';

export interface SkinsPageProps extends ActiveAccountProps {
  /** Reloads the shell's accounts (after a skin change). */
  onReloadAccounts: () => void | Promise<void>;
}

const APPLY_INTERVAL_MS = 3000;
const SENT_MARK_MS = 1600;
const CLASSIC = 'CLASSIC';
const SLIM = 'SLIM';

/** A titled group of choice buttons. */
function OptionGroup({
  titleId,
  title,
  className,
  children,
}: {
  titleId: string;
  title: string;
  className: string;
  children: ReactNode;
}) {
  return (
    <>
      <div className="skins-option-title" id={titleId}>
        {title}
      </div>
      <div className={className} role="group" aria-labelledby={titleId}>
        {children}
      </div>
    </>
  );
}

export function SkinsPage({ account, onReloadAccounts }: SkinsPageProps) {
  if (!account) {
    return (
      <section className="page skins-page">
        <div className="eyebrow">PERSONNALISATION</div>
        <h1>Skins</h1>
        <div className="card skins-no-account">
          <div className="skins-no-account-mark" aria-hidden="true">
            ♟
          </div>
          <h2>Aucun compte Minecraft actif</h2>
          <p>Connecte un compte Microsoft dans l'onglet Comptes pour gérer ses skins Java.</p>
        </div>
      </section>
    );
  }
  // One account per mount: state, pending answers and storage keys never cross accounts.
  return <AccountSkins key={account.uuid} account={account} onReloadAccounts={onReloadAccounts} />;
}

function AccountSkins({ account, onReloadAccounts }: { account: Account; onReloadAccounts: SkinsPageProps['onReloadAccounts'] }) {
  const uuid = account.uuid;
  const alive = useAliveRef();
  const once = useSingleRun();
  const [shown, setShown] = useState<SkinLibraryEntry[]>([]);
  const [folders, setFolders] = useState<SkinLibraryFolder[]>(() => readFolders(uuid));
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState('');
  const [model, setModel] = useState(CLASSIC);
  const [nameField, setNameField] = useState('');
  const [selectedId, setSelectedId] = useState('');
  const [pending, setPending] = useState('');
  const [resolution, setResolution] = useState(64);
  const [editId, setEditId] = useState('');
  const [menuId, setMenuId] = useState<string | null>(null);
  const [sendingId, setSendingId] = useState<string | null>(null);
  const [sentId, setSentId] = useState<string | null>(null);
  const applyRunning = useRef(false);
  const lastApplyStart = useRef(0);
  const sending = useRef(false);
  const imports = useRef(0);
  const sentTimer = useRef<number | undefined>(undefined);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => () => window.clearTimeout(sentTimer.current), []);

  const refresh = async () => {
    setNotice('');
    let profile: ProfileSkin[] = [];
    let failure: string | null = null;
    try {
      profile = await window.launcher.listMinecraftSkins();
    } catch (error) {
      failure = errorText(error);
    }
    try {
      const stored = updateLibrary(uuid, (list) => mergeProfile(list, profile));
      if (!alive.current) return;
      const list = shownList(stored, profile);
      setShown(list);
      setSelectedId((current) =>
        list.some((entry) => entry.id === current) ? current : ((list.find((e) => e.active) ?? list[0])?.id ?? ''),
      );
      if (failure !== null) setNotice(profileListNotice(failure));
    } catch (error) {
      if (alive.current) setNotice(refreshNotice(errorText(error)));
    }
  };

  useEffect(() => {
    void refresh();
    // Once per account: the component is keyed by it.
  }, []);

  const refreshByButton = () =>
    once('refresh', async () => {
      setBusy(true);
      try {
        await refresh();
      } finally {
        if (alive.current) setBusy(false);
      }
    });

  /** Applies one list change to storage (as stored now) and to the shown list. */
  const changeBoth = (change: (list: SkinLibraryEntry[]) => SkinLibraryEntry[], report = false): boolean => {
    try {
      updateLibrary(uuid, change);
    } catch (error) {
      // A full storage: the library stays as it was.
      if (report) setNotice(errorText(error));
      return false;
    }
    setShown(change);
    return true;
  };

  const selected = shown.find((e) => e.id === selectedId) ?? shown.find((e) => e.active) ?? shown[0] ?? null;
  const editing = editId !== '';
  const previewUrl = pending || selected?.url || account.skinUrl || '';
  const previewModel = pending || editing ? model : (selected?.variant ?? model);

  const resetPicker = () => {
    if (fileInput.current) fileInput.current.value = '';
  };

  const select = (entry: SkinLibraryEntry) => {
    setPending('');
    setEditId('');
    setNameField('');
    setSelectedId(entry.id);
    setModel(isSlim(entry.variant) ? SLIM : CLASSIC);
    setMenuId(null);
  };

  const openEdit = (entry: SkinLibraryEntry) => {
    setSelectedId(entry.id);
    setResolution(entry.resolution ?? 64);
    setPending(entry.url);
    setModel(isSlim(entry.variant) ? SLIM : CLASSIC);
    setNameField(entry.name ?? '');
    setEditId(entry.id);
    setMenuId(null);
  };

  const chooseModel = (next: string) => {
    setModel(next);
    if (!pending && selected) {
      setEditId(selected.id);
      setNameField(selected.name ?? '');
    }
  };

  const onFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    // Only the last chosen file counts.
    const ticket = ++imports.current;
    setNotice('');
    try {
      const dataUrl = await readFileAsDataUrl(file);
      const size = await wholeSkinImage(dataUrl);
      if (ticket !== imports.current || !alive.current) return;
      const accepted = skinResolution(size.width, size.height);
      if (accepted === null) throw new Error(importSizeError(size.width, size.height));
      setResolution(accepted);
      setPending(dataUrl);
    } catch (error) {
      if (ticket !== imports.current || !alive.current) return;
      setNotice(errorText(error));
      setPending('');
    }
  };

  const clearDraft = () => {
    setPending('');
    setNameField('');
    resetPicker();
  };

  const addToLibrary = () => {
    const entry = newEntry({ url: pending, variant: model, name: nameField.trim(), resolution });
    if (!changeBoth((list) => [...list, entry], true)) return;
    setSelectedId(entry.id);
    clearDraft();
  };

  const saveEdit = () => {
    const old = shown.find((e) => e.id === editId);
    if (!old) return;
    const name = nameField.trim();
    const edit = (base: SkinLibraryEntry): SkinLibraryEntry => {
      const next: SkinLibraryEntry = {
        ...base,
        url: pending || base.url,
        variant: model,
        name,
        local: true,
        resolution: pending ? resolution : (base.resolution ?? 64),
      };
      return name ? next : withoutKey(next, 'name');
    };
    const id = editId;
    // A skin that was only shown is appended to the stored list; the shown list keeps its place.
    changeBoth((list) => (list.some((e) => e.id === id) ? changeEntry(list, id, edit) : [...list, edit(old)]), true);
    setSelectedId(id);
    setEditId('');
    clearDraft();
  };

  const apply = async (entry: SkinLibraryEntry) => {
    const size = entry.resolution ?? 64;
    if (size > 64) {
      setNotice(hdApplyNotice(size));
      return;
    }
    if (applyRunning.current) return;
    const now = Date.now();
    if (now - lastApplyStart.current < APPLY_INTERVAL_MS) {
      setNotice(SKIN_TEXTS.applyTooSoon);
      return;
    }
    applyRunning.current = true;
    lastApplyStart.current = now;
    setBusy(true);
    setNotice('');
    try {
      // An entry stored before the library checked its PNG may be cut: Minecraft would keep it so.
      if (entry.url.startsWith('data:')) await wholeSkinImage(entry.url);
      const answer = entry.url.startsWith('data:')
        ? await window.launcher.uploadMinecraftSkin(entry.url, entry.variant, entry.name || null)
        : await window.launcher.applyMinecraftSkin(entry.remoteId ?? entry.id, entry.url, entry.variant);
      const profile = answer;
      // The account's own keys, as stored now; the view changes only while it is still shown.
      const stored = updateLibrary(uuid, (list) => markApplied(list, entry.id, profile));
      if (alive.current) {
        setShown(shownList(stored, profile));
        setSelectedId(entry.id);
      }
      await onReloadAccounts();
    } catch (error) {
      if (alive.current) setNotice(applyNotice(errorText(error)));
    } finally {
      applyRunning.current = false;
      if (alive.current) setBusy(false);
    }
  };

  const sendToCloud = async (entry: SkinLibraryEntry) => {
    if (sending.current) return;
    sending.current = true;
    setSendingId(entry.id);
    setNotice('');
    try {
      const data = entry.url.startsWith('data:') ? entry.url : String(await window.launcher.pelluxSkinsUrlData(entry.url));
      await wholeSkinImage(data);
      await window.launcher.pelluxSkinsUpload(
        data,
        entry.name || account.username || 'Skin',
        isSlim(entry.variant) ? 'alex' : 'steve',
      );
      if (!alive.current) return;
      setSentId(entry.id);
      window.clearTimeout(sentTimer.current);
      sentTimer.current = window.setTimeout(
        () => setSentId((current) => (current === entry.id ? null : current)),
        SENT_MARK_MS,
      );
    } catch (error) {
      if (alive.current) setNotice(cloudSendNotice(errorText(error)));
    } finally {
      sending.current = false;
      if (alive.current) setSendingId(null);
    }
  };

  const actions: LibraryActions = {
    select,
    openEdit,
    apply: (entry) => void apply(entry),
    sendToCloud: (entry) => void sendToCloud(entry),
    setMenuId,
    setNotice,
    changeBoth,
    changeFolders: (change) => {
      try {
        setFolders(updateFolders(uuid, change));
        return true;
      } catch {
        return false;
      }
    },
    duplicate: (entry) => {
      const copy: SkinLibraryEntry = {
        ...entry,
        id: newLocalId('local-'),
        active: false,
        name: `${entry.name || 'Skin'} - copie`,
        local: true,
      };
      if (changeBoth((list) => [...list, copy], true)) setSelectedId(copy.id);
      setMenuId(null);
    },
    // One save dialog per entry at a time.
    download: (entry) =>
      once(`download:${entry.id}`, async () => {
        try {
          const data = entry.url.startsWith('data:') ? entry.url : await fetchAsDataUrl(entry.url);
          await window.launcher.exportSkinPng(skinFileName(entry.name), data);
          if (alive.current) setMenuId(null);
        } catch (error) {
          if (alive.current) setNotice(errorText(error));
        }
      }),
    renameRemote: async (entry, name) => {
      await window.launcher.renameMinecraftSkin(entry.id, name);
      await refresh();
    },
    remove: (entry) => {
      if (!changeBoth((list) => list.filter((e) => e.id !== entry.id), true)) return;
      setSelectedId((current) => (current === entry.id ? '' : current));
    },
  };

  const useLabel =
    selected && (selected.resolution ?? 64) > 64 ? 'Skin HD · activation indisponible' : 'Utiliser ce skin';
  const previewName = pending
    ? nameField.trim() || 'Nouveau skin'
    : selected?.name || (selected?.active ? 'Skin actuel' : 'Aperçu');

  return (
    <section className="page skins-page">
      <div className="skins-page-head">
        <div>
          <div className="eyebrow">PERSONNALISATION</div>
          <h1>Skins</h1>
          <p>
            Change l'apparence de <b>{account.username}</b> et retrouve tes anciens skins.
          </p>
        </div>
        <button type="button" className="skins-refresh-button" disabled={busy} onClick={() => void refreshByButton()}>
          ↻ Actualiser
        </button>
      </div>

      {notice && (
        <div className="launch-error" role="alert">
          {notice}
        </div>
      )}

      <div className="skins-studio">
        <div className="skins-preview-card card">
          <div className="skins-preview-top">
            <div className="eyebrow">APERÇU 3D</div>
            {pending ? (
              <span className="skins-badge preview">APERÇU</span>
            ) : (
              selected?.active && <span className="skins-badge active">SKIN ACTIF</span>
            )}
          </div>
          <SkinViewer3D skinUrl={previewUrl} variant={previewModel} />
          <div className="skins-preview-name">
            <strong>{previewName}</strong>
            <span>{isSlim(previewModel) ? 'Alex · bras fins' : 'Steve · classique'}</span>
          </div>
          {!pending && selected && !selected.active && (
            <button
              type="button"
              className="primary skins-use-big"
              disabled={busy || (selected.resolution ?? 64) > 64}
              title={
                (selected.resolution ?? 64) > 64
                  ? 'Les skins HD sont conservés dans la bibliothèque mais ne peuvent pas être activés sur Minecraft.'
                  : undefined
              }
              onClick={() => void apply(selected)}
            >
              {useLabel}
            </button>
          )}
        </div>

        <div className="skins-editor">
          <div className="card skins-import-card">
            <div className="eyebrow">NOUVEAU SKIN</div>
            <h2>Importer un skin</h2>
            <p className="card-text">
              Importe un skin standard ou HD jusqu’à 512×512. Les skins HD restent dans la bibliothèque mais ne peuvent pas
              être activés sur Minecraft.
            </p>
            <label className="skins-name-field">
              <span className="field-label">NOM DU SKIN</span>
              <span className="skins-name-input">
                <span aria-hidden="true">✎</span>
                <NameInput placeholder="Ex. Chevalier, Astronaute" value={nameField} onChange={setNameField} />
              </span>
            </label>
            <OptionGroup titleId="skins-resolution-title" title="RÉSOLUTION DU SKIN" className="skins-resolution">
              {RESOLUTIONS.map((size) => (
                <ChoiceButton key={size} active={size === resolution} onClick={() => setResolution(size)}>
                  {size}×{size}
                  {size > 64 && <small> HD</small>}
                </ChoiceButton>
              ))}
            </OptionGroup>
            <OptionGroup titleId="skins-model-title" title="MODÈLE DU JOUEUR" className="skins-models">
              {[
                { value: CLASSIC, label: 'Steve', caption: 'Bras classiques' },
                { value: SLIM, label: 'Alex', caption: 'Bras fins' },
              ].map((option) => (
                <ChoiceButton
                  key={option.value}
                  active={model === option.value}
                  onClick={() => chooseModel(option.value)}
                >
                  <strong>{option.label}</strong>
                  <span>{option.caption}</span>
                </ChoiceButton>
              ))}
            </OptionGroup>
            <div className="skins-import-actions">
              <FileButton
                className={`button skins-file-button${busy ? ' disabled' : ''}`}
                accept="image/png"
                disabled={busy}
                inputRef={fileInput}
                onChange={(event) => void onFile(event)}
              >
                {pending ? 'Changer de fichier PNG' : 'Choisir un fichier PNG'}
              </FileButton>
              {editing ? (
                <button type="button" className="primary skins-library-add-button" disabled={busy} onClick={saveEdit}>
                  ✓ Enregistrer les modifications
                </button>
              ) : (
                pending && (
                  <button type="button" className="primary skins-library-add-button" disabled={busy} onClick={onFirstClick(addToLibrary)}>
                    ＋ Ajouter à la bibliothèque
                  </button>
                )
              )}
            </div>
          </div>

          <div className="skins-account-card card">
            <div className="eyebrow">COMPTE ACTIF</div>
            <strong>{account.username}</strong>
            <span className="skins-account-uuid">{account.uuid}</span>
            <span className="skins-account-check" aria-hidden="true">
              ✓
            </span>
          </div>
        </div>
      </div>

      <SkinLibraryGrid
        shown={shown}
        folders={folders}
        selectedId={selected?.id ?? null}
        busy={busy}
        notice={notice}
        menuId={menuId}
        sendingId={sendingId}
        sentId={sentId}
        actions={actions}
      />
    </section>
  );
}
