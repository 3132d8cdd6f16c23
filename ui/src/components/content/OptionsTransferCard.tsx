import { useEffect, useMemo, useRef, useState } from 'react';
import { useAliveRef, useSingleRun } from '../../hooks';
import { errorText, type MinecraftInstance } from '../../records';
import { useInstances } from '../../stores';
import { Dialog } from '../Dialog';
import { StableLabel } from '../StableLabel';
import { SyncHeldNote } from './ContentList';
import { copiedText } from './contentText';
import './content.css';

interface OptionsTransferCardProps {
  instance: MinecraftInstance;
  /** Receives the text of every failure; the card itself shows none. */
  onError: (text: string) => void;
  /** The instance's profile syncs: nothing is written into it until it ends. */
  syncing?: boolean;
}

interface Success {
  title: string;
  text: string;
}

const COPY_LABEL = 'Copier les options';
const COPY_BUSY = 'Transfert…';

/** The chosen source while it still exists, else the first other instance, else none. */
export function keptSource(others: readonly MinecraftInstance[], chosen: string): string {
  if (others.some((other) => other.id === chosen)) return chosen;
  return others[0]?.id ?? '';
}

/** Copy, export and import of the game's options.txt, keyed by the instance it serves. */
export function OptionsTransferCard(props: OptionsTransferCardProps) {
  return <OptionsTransfer key={props.instance.id} {...props} />;
}

function OptionsTransfer({ instance, onError, syncing = false }: OptionsTransferCardProps) {
  const alive = useAliveRef();
  const once = useSingleRun();
  const instances = useInstances();
  const others = useMemo(() => instances.filter((other) => other.id !== instance.id), [instances, instance.id]);
  const [source, setSource] = useState('');
  const [busy, setBusy] = useState(false);
  const [success, setSuccess] = useState<Success | null>(null);
  const opener = useRef<HTMLButtonElement | null>(null);
  const done = useRef<HTMLButtonElement>(null);
  const copyButton = useRef<HTMLButtonElement>(null);
  const importButton = useRef<HTMLButtonElement>(null);
  // A file dialog under way: a second press would open another one after it.
  const exporting = useRef(false);
  const importing = useRef(false);
  const id = instance.id;

  useEffect(() => setSource((chosen) => keptSource(others, chosen)), [others]);

  const showSuccess = (result: Success, from: HTMLButtonElement | null) => {
    opener.current = from;
    setSuccess(result);
  };

  const closeSuccess = () => setSuccess(null);

  // Focus goes back to the button that led to the dialog: the copy button was disabled while the
  // dialog opened, so the dialog may not have found it focused.
  const wasOpen = useRef(false);
  useEffect(() => {
    if (success) wasOpen.current = true;
    else if (wasOpen.current) {
      wasOpen.current = false;
      opener.current?.focus();
    }
  }, [success]);

  const copy = async () => {
    if (!source || busy || syncing) return;
    const name = others.find((other) => other.id === source)?.name ?? 'l’instance sélectionnée';
    // A second copy would back up the already changed options over the player's own.
    await once('copy', async () => {
      setBusy(true);
      try {
        const count = Number(await window.launcher.copyInstanceOptions(source, id)) || 0;
        if (alive.current) showSuccess({ title: 'Contrôles transférés', text: copiedText(count, name) }, copyButton.current);
      } catch (failure) {
        if (alive.current) onError(errorText(failure));
      } finally {
        if (alive.current) setBusy(false);
      }
    });
  };

  const exportOptions = async () => {
    if (exporting.current) return;
    exporting.current = true;
    try {
      await window.launcher.exportInstanceOptions(id);
    } catch (failure) {
      if (alive.current) onError(errorText(failure));
    } finally {
      exporting.current = false;
    }
  };

  const importOptions = async () => {
    if (importing.current || syncing) return;
    importing.current = true;
    try {
      const path = await window.launcher.importInstanceOptions(id);
      if (!alive.current || path === null || path === undefined) return;
      showSuccess(
        { title: 'Contrôles importés', text: 'Ton fichier options.txt a bien été importé dans ce profil.' },
        importButton.current,
      );
    } catch (failure) {
      if (alive.current) onError(errorText(failure));
    } finally {
      importing.current = false;
    }
  };

  return (
    <section className="card options-transfer-card" aria-labelledby={`options-title-${id}`}>
      <div className="eyebrow">CONTRÔLES &amp; OPTIONS</div>
      <h2 id={`options-title-${id}`}>Transférer options.txt</h2>
      <p className="card-text">
        Copie directement les contrôles, la langue, les réglages vidéo, audio et les autres options compatibles depuis
        une autre instance, ou garde l’import/export manuel d’un fichier options.txt.
      </p>
      <div className="options-instance-copy">
        <label className="options-copy-label" htmlFor={`options-source-${id}`}>
          COPIER DEPUIS UNE INSTANCE
        </label>
        <select
          id={`options-source-${id}`}
          value={source}
          disabled={others.length === 0 || busy || syncing}
          onChange={(event) => setSource(event.target.value)}
        >
          {others.length === 0 ? (
            <option value="">Aucune autre instance</option>
          ) : (
            others.map((other) => (
              <option key={other.id} value={other.id}>
                {other.name} — Minecraft {other.minecraftVersion}
              </option>
            ))
          )}
        </select>
        <button
          ref={copyButton}
          type="button"
          className="primary"
          disabled={busy || syncing || !source}
          onClick={() => void copy()}
        >
          <StableLabel text={busy ? COPY_BUSY : COPY_LABEL} longest={[COPY_LABEL, COPY_BUSY]} />
        </button>
      </div>
      <div className="options-transfer-actions">
        <button type="button" className="secondary" onClick={() => void exportOptions()}>
          Exporter les contrôles
        </button>
        <button
          ref={importButton}
          type="button"
          className="secondary"
          disabled={syncing}
          onClick={() => void importOptions()}
        >
          Importer des contrôles
        </button>
      </div>
      <SyncHeldNote held={syncing} />
      <p className="options-transfer-hint">
        Le transfert direct ne remplace que les réglages compatibles déjà présents dans l’instance cible. Les touches de
        mods absents sont ignorées et un backup est créé avant modification.
      </p>
      {success && (
        <Dialog
          labelledBy={`options-success-${id}`}
          className="pellux-success-modal"
          backdropClassName="pellux-modal-backdrop"
          initialFocus={done}
          onDismiss={closeSuccess}
        >
          <div className="pellux-success-icon" aria-hidden="true">
            ✓
          </div>
          <div className="eyebrow">TRANSFERT TERMINÉ</div>
          <h2 id={`options-success-${id}`}>{success.title}</h2>
          <p className="modal-text">{success.text}</p>
          <div className="modal-actions">
            <button ref={done} type="button" className="primary" onClick={closeSuccess}>
              Parfait
            </button>
          </div>
        </Dialog>
      )}
    </section>
  );
}
