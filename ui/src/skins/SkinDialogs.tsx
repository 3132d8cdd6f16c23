// The modals shared by the local skin library and the cloud page: renaming a folder and confirming
// a removal. Each caller names its own ids, classes and texts.
import { useRef, type FormEvent, type ReactNode } from 'react';
import { Dialog } from '../components/Dialog';

interface ModalLook {
  /** Id of the dialog's title. */
  titleId: string;
  className: string;
  backdropClassName: string;
  eyebrow: string;
  /** True while the action runs: the buttons are off and the dialog stays open. */
  running?: boolean;
  onClose: () => void;
}

interface FolderRenameDialogProps extends ModalLook {
  /** The line under the title. */
  text: string;
  name: string;
  onNameChange: (name: string) => void;
  onSubmit: (event: FormEvent) => void;
}

export function FolderRenameDialog({
  titleId,
  className,
  backdropClassName,
  eyebrow,
  running = false,
  onClose,
  text,
  name,
  onNameChange,
  onSubmit,
}: FolderRenameDialogProps) {
  const nameInput = useRef<HTMLInputElement>(null);
  return (
    <Dialog
      labelledBy={titleId}
      className={className}
      backdropClassName={backdropClassName}
      initialFocus={nameInput}
      dismissible={!running}
      onDismiss={onClose}
    >
      <form onSubmit={onSubmit}>
        <div className="skin-modal-mark" aria-hidden="true">
          ✎
        </div>
        <div className="eyebrow">{eyebrow}</div>
        <h2 id={titleId}>Renommer le dossier</h2>
        <p className="modal-text">{text}</p>
        <label className="field">
          <span className="field-label">NOM DU DOSSIER</span>
          <input
            ref={nameInput}
            type="text"
            maxLength={40}
            placeholder="Ex. Ancien Ordre"
            value={name}
            onChange={(event) => onNameChange(event.target.value)}
          />
        </label>
        <div className="modal-actions">
          <button type="button" disabled={running} onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className="primary" disabled={running || !name.trim()}>
            Enregistrer
          </button>
        </div>
      </form>
    </Dialog>
  );
}

interface DeleteConfirmDialogProps extends ModalLook {
  title: ReactNode;
  /** What the removal does, under the title. */
  children: ReactNode;
  cancelLabel: string;
  confirmLabel: ReactNode;
  confirmClassName?: string;
  onConfirm: () => void;
}

export function DeleteConfirmDialog({
  titleId,
  className,
  backdropClassName,
  eyebrow,
  running = false,
  onClose,
  title,
  children,
  cancelLabel,
  confirmLabel,
  confirmClassName = 'danger',
  onConfirm,
}: DeleteConfirmDialogProps) {
  return (
    <Dialog
      labelledBy={titleId}
      className={className}
      backdropClassName={backdropClassName}
      dismissible={!running}
      onDismiss={onClose}
    >
      <div className="skin-modal-mark danger" aria-hidden="true">
        ×
      </div>
      <div className="eyebrow">{eyebrow}</div>
      <h2 id={titleId}>{title}</h2>
      <p className="modal-text">{children}</p>
      <div className="modal-actions">
        <button type="button" disabled={running} onClick={onClose}>
          {cancelLabel}
        </button>
        <button type="button" className={confirmClassName} disabled={running} onClick={onConfirm}>
          {confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}
