import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { applyThemeToRoot, readThemeColour } from '../appearance';
import { subscribeEvent } from '../bridge/events';
import { EVENTS } from '../records';
import { invoke } from '../bridge/transport';
import { Switch } from '../components/Switch';
import { appendLine, firstLine, lineClass, sessionAddress, splitLines } from './sessionLog';

export const POLL_INTERVAL_MS = 900;

/**
 * A game's session log in a window of its own: live lines as the game writes them, replaced
 * every 900 ms by the tail of the whole log.
 */
export function SessionLogConsole() {
  const [{ pid, account }] = useState(() => sessionAddress(window.location.search));
  const [items, setItems] = useState<string[]>(() => [firstLine(pid, account)]);
  const [autoScroll, setAutoScroll] = useState(true);
  const end = useRef<HTMLDivElement>(null);
  // The polled text the buffer shows, while nothing else has changed it: an equal answer then
  // leaves the view alone.
  const shownPoll = useRef<string | null>(null);

  useEffect(() => applyThemeToRoot(readThemeColour(), { withAccents: false }), []);

  useEffect(
    () =>
      subscribeEvent(EVENTS.sessionLog, (payload) => {
        if (payload.pid !== pid) return;
        shownPoll.current = null;
        setItems((current) => appendLine(current, payload.line));
      }),
    [pid],
  );

  useEffect(() => {
    let stopped = false;
    const poll = () => {
      invoke<unknown>('get_session_log_text', { pid }).then(
        (text) => {
          if (stopped || typeof text !== 'string' || text === shownPoll.current) return;
          shownPoll.current = text;
          setItems(splitLines(text));
        },
        () => {
          // An unknown session keeps the first line and the live lines.
        },
      );
    };
    poll();
    const timer = window.setInterval(poll, POLL_INTERVAL_MS);
    return () => {
      stopped = true;
      window.clearInterval(timer);
    };
  }, [pid]);

  useLayoutEffect(() => {
    if (autoScroll) end.current?.scrollIntoView({ block: 'end' });
  }, [items, autoScroll]);

  const copy = () => {
    void navigator.clipboard?.writeText(items.join('')).catch(() => {});
  };
  const clear = () => {
    shownPoll.current = null;
    setItems([]);
  };

  return (
    <div className="session-log-console">
      <header className="session-log-header">
        <div>
          <div className="session-log-kicker">PELLUX / SESSION</div>
          <div className="session-log-title">
            Console Minecraft <span>#{pid}</span>
          </div>
        </div>
        <div className="session-log-tools">
          <Switch label="Défilement auto" checked={autoScroll} onChange={setAutoScroll} />
          <button type="button" onClick={copy}>
            Copier
          </button>
          <button type="button" onClick={clear}>
            Effacer
          </button>
        </div>
      </header>
      <div className="session-log-body" role="log" aria-label={`Console Minecraft #${pid}`} tabIndex={0}>
        {items.map((item, index) => {
          const cls = lineClass(item);
          return (
            <div key={index} className={cls ? `session-log-line ${cls}` : 'session-log-line'}>
              {item}
            </div>
          );
        })}
        <div ref={end} className="session-log-end" />
      </div>
    </div>
  );
}
