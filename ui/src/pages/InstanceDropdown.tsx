import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import type { MinecraftInstance } from '../records';

interface InstanceDropdownProps {
  instances: MinecraftInstance[];
  current: MinecraftInstance;
  fallbackIcon: string;
  onPick: (id: string) => void;
}

/**
 * The home page's instance chooser, a list box: options act on the pointer press itself and on
 * Enter or Space; the arrow keys move between them; Escape closes it and gives focus back to the trigger.
 */
export function InstanceDropdown({ instances, current, fallbackIcon, onPick }: InstanceDropdownProps) {
  const [open, setOpen] = useState(false);
  const container = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const options = useRef<Array<HTMLLIElement | null>>([]);
  const listId = useId();

  // A press anywhere outside closes the list.
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (container.current && !container.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', onPress);
    return () => document.removeEventListener('pointerdown', onPress);
  }, []);

  // On opening, the current option takes focus so the keys work at once.
  useEffect(() => {
    if (!open) return;
    const index = Math.max(
      0,
      instances.findIndex((instance) => instance.id === current.id),
    );
    options.current[index]?.focus();
    // Only when the list opens.
  }, [open]);

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) trigger.current?.focus();
  };

  const pick = (id: string, refocus: boolean) => {
    onPick(id);
    close(refocus);
  };

  const onTriggerKey = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setOpen(true);
    }
  };

  const onOptionKey = (event: KeyboardEvent, index: number, id: string) => {
    const move = (to: number) => {
      event.preventDefault();
      options.current[(to + instances.length) % instances.length]?.focus();
    };
    switch (event.key) {
      case 'ArrowDown':
        return move(index + 1);
      case 'ArrowUp':
        return move(index - 1);
      case 'Home':
        return move(0);
      case 'End':
        return move(instances.length - 1);
      case 'Enter':
      case ' ':
        event.preventDefault();
        return pick(id, true);
      case 'Escape':
        event.preventDefault();
        event.stopPropagation();
        return close(true);
      case 'Tab':
        return setOpen(false);
    }
  };

  return (
    <div ref={container} className={open ? 'home-instance-dropdown open' : 'home-instance-dropdown'}>
      <button
        ref={trigger}
        type="button"
        className="home-instance-dropdown-trigger"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        onClick={() => setOpen((on) => !on)}
        onKeyDown={onTriggerKey}
      >
        <img src={current.customIcon || fallbackIcon} alt="" />
        <span className="home-instance-dropdown-text">
          <strong className="one-line" title={current.name}>
            {current.name}
          </strong>
          <small>
            {current.minecraftVersion} · {current.loader}
          </small>
        </span>
        <span aria-hidden="true">⌄</span>
      </button>
      {open && (
        <ul id={listId} className="home-instance-dropdown-menu" role="listbox" aria-label="Instances personnelles">
          {instances.map((instance, index) => {
            const selected = instance.id === current.id;
            return (
              <li
                key={instance.id}
                ref={(element) => {
                  options.current[index] = element;
                }}
                role="option"
                aria-selected={selected}
                tabIndex={-1}
                className={selected ? 'home-instance-option selected' : 'home-instance-option'}
                onPointerDown={(event) => {
                  event.preventDefault();
                  event.stopPropagation();
                  pick(instance.id, false);
                }}
                onKeyDown={(event) => onOptionKey(event, index, instance.id)}
              >
                <img src={instance.customIcon || fallbackIcon} alt="" />
                <span className="home-instance-option-text">
                  <strong className="one-line" title={instance.name}>
                    {instance.name}
                  </strong>
                  <small>
                    Minecraft {instance.minecraftVersion} · {instance.loader}
                  </small>
                </span>
                {selected && <span aria-hidden="true">●</span>}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
