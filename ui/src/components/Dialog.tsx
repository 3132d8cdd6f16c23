import { useEffect, useLayoutEffect, useRef, type ReactNode, type RefObject } from 'react';
import { useLatest } from '../hooks';

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

interface DialogProps {
  /** Id of the element that names the dialog (its title). */
  labelledBy: string;
  /** A press on the backdrop or Escape. */
  onDismiss: () => void;
  /** False while the dialog's action runs: the backdrop and Escape then do nothing. */
  dismissible?: boolean;
  /** False for a dialog that only Escape and its own buttons close. */
  backdropDismisses?: boolean;
  /** What takes focus when the dialog opens; the dialog itself by default. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** What takes focus when the dialog closes and its opener cannot (gone or disabled meanwhile). */
  returnFocus?: () => HTMLElement | null;
  className?: string;
  /** Extra classes of the backdrop. */
  backdropClassName?: string;
  children: ReactNode;
}

/**
 * A modal over a backdrop covering the window. It takes focus when it opens, keeps Tab inside,
 * and gives focus back to whatever had it when it closes (or to `returnFocus` when that cannot).
 */
export function Dialog({
  labelledBy,
  onDismiss,
  dismissible = true,
  backdropDismisses = true,
  initialFocus,
  returnFocus,
  className,
  backdropClassName,
  children,
}: DialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  const pressedOnBackdrop = useRef(false);
  const fallback = useLatest(returnFocus);
  const dismiss = useLatest(() => {
    if (dismissible) onDismiss();
  });

  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    (initialFocus?.current ?? panel.current)?.focus();
    return () => {
      // A disabled opener would leave focus on the document, at the top of the window.
      if (opener?.isConnected && !opener.matches(':disabled')) opener.focus();
      else fallback.current?.()?.focus();
    };
    // Focus moves once per opening, not on every render.
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        dismiss.current();
      } else if (event.key === 'Tab' && panel.current) {
        const items = [...panel.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
        if (items.length === 0) return;
        const first = items[0];
        const last = items[items.length - 1];
        const inside = panel.current.contains(document.activeElement);
        if (event.shiftKey && (document.activeElement === first || !inside)) {
          event.preventDefault();
          last.focus();
        } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
          event.preventDefault();
          first.focus();
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [dismiss]);

  return (
    <div
      className={backdropClassName ? `modal-backdrop ${backdropClassName}` : 'modal-backdrop'}
      // A press that began inside the dialog (selecting text in a field) and ends outside is no backdrop press.
      onPointerDown={(event) => {
        pressedOnBackdrop.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        if (backdropDismisses && pressedOnBackdrop.current && event.target === event.currentTarget) dismiss.current();
        pressedOnBackdrop.current = false;
      }}
    >
      <div
        ref={panel}
        className={className ? `modal ${className}` : 'modal'}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>
  );
}

/** The dialog's heading block: a small eyebrow over the title, and the close button. */
export function DialogHeader({
  eyebrow,
  title,
  titleId,
  onClose,
  closeDisabled = false,
}: {
  eyebrow: string;
  title: string;
  titleId: string;
  onClose: () => void;
  closeDisabled?: boolean;
}) {
  return (
    <div className="modal-head">
      <div>
        <div className="eyebrow">{eyebrow}</div>
        <h2 id={titleId}>{title}</h2>
      </div>
      <button type="button" className="modal-close" aria-label="Fermer" onClick={onClose} disabled={closeDisabled}>
        ×
      </button>
    </div>
  );
}
