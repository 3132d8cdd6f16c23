// Small drawn icons on a 24 x 24 grid; they take the text colour.
import type { ReactNode } from 'react';

interface IconProps {
  className?: string;
}

function Svg({ className, children }: IconProps & { children: ReactNode }) {
  return (
    <svg className={className} viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

/** Three books lying on each other. */
export function BooksIcon(props: IconProps) {
  return (
    <Svg {...props}>
      <g fill="currentColor">
        <rect x="4" y="4" width="15" height="4" rx="1.2" />
        <rect x="5" y="10" width="15" height="4" rx="1.2" />
        <rect x="4" y="16" width="15" height="4" rx="1.2" />
      </g>
      <g stroke="var(--icon-cut, #0b0e0c)" strokeWidth="1.2" strokeLinecap="round">
        <path d="M7 4.8v2.4M8 10.8v2.4M7 16.8v2.4" />
      </g>
    </Svg>
  );
}

/** A blocky player: head, body, arms and legs. */
export function FigureIcon(props: IconProps) {
  return (
    <Svg {...props}>
      <g fill="currentColor">
        <rect x="8" y="3" width="8" height="7" rx="1" />
        <rect x="8" y="11" width="8" height="6" rx="0.8" />
        <rect x="5" y="11" width="2.4" height="6" rx="0.8" />
        <rect x="16.6" y="11" width="2.4" height="6" rx="0.8" />
        <rect x="8" y="17.6" width="3.5" height="4" rx="0.8" />
        <rect x="12.5" y="17.6" width="3.5" height="4" rx="0.8" />
      </g>
    </Svg>
  );
}

/** An open eye; struck through, the servers kept out of sight. */
export function EyeIcon({ struck = false, ...props }: IconProps & { struck?: boolean }) {
  return (
    <Svg {...props}>
      <g fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round">
        <path d="M2.5 12s3.5-6.5 9.5-6.5S21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" />
        <circle cx="12" cy="12" r="2.8" />
        {struck && <path d="M4 20L20 4" />}
      </g>
    </Svg>
  );
}

/** A magnifying glass, the mark of a search field. */
export function SearchIcon(props: IconProps) {
  return (
    <Svg {...props}>
      <g fill="none" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round">
        <circle cx="10.5" cy="10.5" r="6" />
        <path d="M15 15l5 5" />
      </g>
    </Svg>
  );
}
