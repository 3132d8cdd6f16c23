import { useEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';

export interface MenuItem {
  label: ReactNode;
  onSelect: () => void;
  disabled?: boolean;
  title?: string;
  className?: string;
}

/**
 * A menu under its "•••" button: focus goes to its first item, arrows move, Escape closes it and
 * gives focus back to the button; a press outside closes it.
 */
export function EntryMenu({
  items,
  onClose,
  opener,
  className,
  label,
}: {
  items: MenuItem[];
  onClose: () => void;
  opener: () => HTMLElement | null;
  className: string;
  label: string;
}) {
  const menu = useRef<HTMLDivElement>(null);
  const enabled = () => [...(menu.current?.querySelectorAll<HTMLButtonElement>('button:not([disabled])') ?? [])];

  useEffect(() => {
    enabled()[0]?.focus();
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (menu.current?.contains(target) || opener()?.contains(target)) return;
      onClose();
    };
    document.addEventListener('pointerdown', onPointerDown);
    return () => document.removeEventListener('pointerdown', onPointerDown);
    // Focus moves once, when the menu opens.
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    const list = enabled();
    const at = list.indexOf(document.activeElement as HTMLButtonElement);
    let next: HTMLButtonElement | undefined;
    if (event.key === 'ArrowDown') next = list[(at + 1) % list.length];
    else if (event.key === 'ArrowUp') next = list[(at - 1 + list.length) % list.length];
    else if (event.key === 'Home') next = list[0];
    else if (event.key === 'End') next = list[list.length - 1];
    else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      opener()?.focus();
      return;
    } else return;
    event.preventDefault();
    next?.focus();
  };

  return (
    <div
      ref={menu}
      className={className}
      role="menu"
      aria-label={label}
      onKeyDown={onKeyDown}
      onClick={(event) => event.stopPropagation()}
    >
      {items.map((item, index) => (
        <button
          key={index}
          type="button"
          role="menuitem"
          className={item.className}
          disabled={item.disabled}
          title={item.title}
          onClick={item.onSelect}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
