import { useEffect, useRef, useState, type FormEvent } from 'react';
import { TextField } from '../components/Field';
import { Dialog, DialogHeader } from '../components/Dialog';
import { StableLabel } from '../components/StableLabel';
import { useAliveRef, useSingleRun } from '../hooks';
import { errorText, type ServerProfile } from '../records';

interface AccessKeyDialogProps {
  onClose: () => void;
  /** Applies the catalog that the key unlocked and refreshes its live status. */
  onCatalog: (catalog: ServerProfile[]) => Promise<void>;
}

export function AccessKeyDialog({ onClose, onCatalog }: AccessKeyDialogProps) {
  const alive = useAliveRef();
  const once = useSingleRun();
  const field = useRef<HTMLInputElement>(null);
  const [key, setKey] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const trimmed = key.trim();

  // The field was disabled while busy: a refused key gets it back for another try.
  useEffect(() => {
    if (!busy && error) field.current?.focus();
  }, [busy, error]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || trimmed === '') return;
    await once('add', async () => {
      setBusy(true);
      setError('');
      try {
        const answer = await window.launcher.addServerAccessKey(trimmed);
        if (!alive.current) return;
        await onCatalog(answer.servers);
        if (!alive.current) return;
        setBusy(false);
        onClose();
      } catch (failure) {
        if (!alive.current) return;
        setError(errorText(failure));
        setBusy(false);
      }
    });
  };

  return (
    <Dialog
      labelledBy="access-key-title"
      onDismiss={onClose}
      dismissible={!busy}
      initialFocus={field}
      className="access-key-dialog"
    >
      <form onSubmit={submit}>
        <DialogHeader
          eyebrow="PROFIL AVEC ACCÈS"
          title="Ajouter un serveur"
          titleId="access-key-title"
          onClose={onClose}
          closeDisabled={busy}
        />
        <p className="modal-text">
          Entre la clé fournie pour ce profil. Une fois validée, elle est sauvegardée sur ce PC et le serveur restera
          dans le launcher après redémarrage.
        </p>
        <TextField
          label="Clé d'accès"
          inputRef={field}
          type="password"
          autoComplete="off"
          placeholder="Ex. PELLUX-XXXX-XXXX"
          value={key}
          disabled={busy}
          onChange={setKey}
        />
        {error && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button type="submit" className="primary" disabled={busy || trimmed === ''}>
            <StableLabel
              text={busy ? 'Vérification…' : 'Ajouter le profil'}
              longest={['Ajouter le profil', 'Vérification…']}
            />
          </button>
        </div>
      </form>
    </Dialog>
  );
}
