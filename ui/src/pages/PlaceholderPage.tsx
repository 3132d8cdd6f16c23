import type { ReactNode } from 'react';

/** The frame of a page whose content comes later: its eyebrow and title. */
export function PlaceholderPage({
  eyebrow,
  title,
  children,
}: {
  eyebrow?: string;
  title: string;
  children?: ReactNode;
}) {
  return (
    <section className="page page-placeholder" aria-labelledby="page-title">
      {eyebrow && <div className="eyebrow">{eyebrow}</div>}
      <h1 id="page-title">{title}</h1>
      {children}
    </section>
  );
}
