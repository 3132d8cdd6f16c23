import type { ReactNode } from 'react';

/** One button of a group where one choice is on: pressed and marked `active` while chosen. */
export function ChoiceButton({
  className,
  active,
  onClick,
  children,
}: {
  className?: string;
  active: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  const classes = active ? (className ? `${className} active` : 'active') : className;
  return (
    <button type="button" className={classes} aria-pressed={active} onClick={onClick}>
      {children}
    </button>
  );
}
