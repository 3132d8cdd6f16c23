import type { ChangeEvent, ReactNode, Ref } from 'react';

/** A label dressed as a button over a hidden file input: a press opens the file chooser. */
export function FileButton({
  className,
  title,
  accept,
  label,
  disabled,
  inputRef,
  onChange,
  children,
}: {
  className: string;
  title?: string;
  accept: string;
  /** The input's accessible name, where the button's content does not give one. */
  label?: string;
  disabled?: boolean;
  inputRef?: Ref<HTMLInputElement>;
  onChange: (event: ChangeEvent<HTMLInputElement>) => void;
  children: ReactNode;
}) {
  return (
    <label className={className} title={title}>
      {children}
      <input
        ref={inputRef}
        type="file"
        accept={accept}
        className="visually-hidden-input"
        aria-label={label}
        disabled={disabled}
        onChange={onChange}
      />
    </label>
  );
}
