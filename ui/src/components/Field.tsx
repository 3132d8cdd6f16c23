import type { InputHTMLAttributes, ReactNode, Ref } from 'react';

/** A caption over its control; the whole is one label, so a press on the caption reaches the control. */
export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      {children}
    </label>
  );
}

type TextFieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange'> & {
  label: string;
  value: string | number;
  /** The input's text after each change. */
  onChange: (text: string) => void;
  inputRef?: Ref<HTMLInputElement>;
};

/** A captioned input (a text one unless `type` says otherwise). */
export function TextField({ label, value, onChange, inputRef, type = 'text', ...input }: TextFieldProps) {
  return (
    <Field label={label}>
      <input ref={inputRef} type={type} {...input} value={value} onChange={(event) => onChange(event.target.value)} />
    </Field>
  );
}

/** A select over fixed choices; a change gives the chosen choice's id. */
export function Choices<T extends string>({
  value,
  choices,
  onChange,
  disabled,
}: {
  value: T;
  choices: ReadonlyArray<{ id: T; label: string }>;
  onChange: (id: T) => void;
  disabled?: boolean;
}) {
  return (
    <select value={value} disabled={disabled} onChange={(event) => onChange(event.target.value as T)}>
      {choices.map((choice) => (
        <option key={choice.id} value={choice.id}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}
