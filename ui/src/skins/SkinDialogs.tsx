// The modals shared by the local skin library and the cloud page (renaming a folder, confirming a
// removal) and the name field of skins and folders. Each caller names its own ids, classes and texts.
import { useRef, type FormEvent, type ReactNode, type RefObject } from 'react';
import { Field } from '../components/Field';
import { Dialog } from '../components/Dialog';
import { StableLabel } from '../components/StableLabel';
import { cutText } from '../text';

export const NAME_MAX = 40;

/**
 * A skin's or a folder's name: 40 characters at most, counted whole (the field's own length limit
 * counts UTF-16 units, so an emoji as the 40th character would not fit).
 */
export function NameInput({
  inputRef,
  placeholder,
  label,
  value,
  onChange,
}: {
  inputRef?: RefObject<HTMLInputElement | null>;
  placeholder: string;
  /** The field's accessible name, where no visible label names it. */
  label?: string;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <input
      ref={inputRef}
      type="text"
      placeholder={placeholder}
      aria-label={label}
      value={value}
      onChange={(event) => onChange(cutText(event.target.value, NAME_MAX))}
    />
  );
}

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

/** The modal frame over its backdrop, closed by Escape or the backdrop unless its action runs. */
function SkinModal({
  look,
  initialFocus,
  children,
}: {
  look: ModalLook;
  initialFocus?: RefObject<HTMLElement | null>;
  children: ReactNode;
}) {
  return (
    <Dialog
      labelledBy={look.titleId}
      className={look.className}
      backdropClassName={look.backdropClassName}
      initialFocus={initialFocus}
      dismissible={!look.running}
      onDismiss={look.onClose}
    >
      {children}
    </Dialog>
  );
}

/** The mark, the eyebrow and the title that open each of these modals. */
function ModalHeading({ look, mark, title }: { look: ModalLook; mark: 'rename' | 'danger'; title: ReactNode }) {
  return (
    <>
      <div className={mark === 'danger' ? 'skin-modal-mark danger' : 'skin-modal-mark'} aria-hidden="true">
        {mark === 'danger' ? '×' : '✎'}
      </div>
      <div className="eyebrow">{look.eyebrow}</div>
      <h2 id={look.titleId}>{title}</h2>
    </>
  );
}

interface FolderRenameDialogProps extends ModalLook {
  /** The line under the title. */
  text: string;
  name: string;
  onNameChange: (name: string) => void;
  onSubmit: (event: FormEvent) => void;
}

export function FolderRenameDialog({ text, name, onNameChange, onSubmit, ...look }: FolderRenameDialogProps) {
  const nameInput = useRef<HTMLInputElement>(null);
  const running = look.running ?? false;
  return (
    <SkinModal look={look} initialFocus={nameInput}>
      <form onSubmit={onSubmit}>
        <ModalHeading look={look} mark="rename" title="Renommer le dossier" />
        <p className="modal-text">{text}</p>
        <Field label="NOM DU DOSSIER">
          <NameInput inputRef={nameInput} placeholder="Ex. Ancien Ordre" value={name} onChange={onNameChange} />
        </Field>
        <div className="modal-actions">
          <button type="button" disabled={running} onClick={look.onClose}>
            Annuler
          </button>
          <button type="submit" className="primary" disabled={running || !name.trim()}>
            Enregistrer
          </button>
        </div>
      </form>
    </SkinModal>
  );
}

interface DeleteConfirmDialogProps extends ModalLook {
  title: ReactNode;
  /** What the removal does, under the title. */
  children: ReactNode;
  cancelLabel: string;
  confirmLabel: string;
  /** The confirm button's text while the action runs; the button keeps the width of the longer. */
  runningLabel?: string;
  confirmClassName?: string;
  onConfirm: () => void;
}

export function DeleteConfirmDialog({
  title,
  children,
  cancelLabel,
  confirmLabel,
  runningLabel,
  confirmClassName = 'danger',
  onConfirm,
  ...look
}: DeleteConfirmDialogProps) {
  const running = look.running ?? false;
  return (
    <SkinModal look={look}>
      <ModalHeading look={look} mark="danger" title={title} />
      <p className="modal-text">{children}</p>
      <div className="modal-actions">
        <button type="button" disabled={running} onClick={look.onClose}>
          {cancelLabel}
        </button>
        <button type="button" className={confirmClassName} disabled={running} onClick={onConfirm}>
          {runningLabel ? (
            <StableLabel text={running ? runningLabel : confirmLabel} longest={[confirmLabel, runningLabel]} />
          ) : (
            confirmLabel
          )}
        </button>
      </div>
    </SkinModal>
  );
}
