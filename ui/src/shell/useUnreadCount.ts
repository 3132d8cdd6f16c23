import { useEffect, useState } from 'react';
import { onWindowEvent, WINDOW_EVENTS } from '../bridge/windowEvents';
import { readMarker } from '../social/social';

export const UNREAD_INTERVAL_MS = 20000;

/** Incoming requests plus, per accepted friend, their messages newer than the read marker. */
export async function countUnread(uuid: string): Promise<number> {
  const friends = await window.launcher.socialFriends(uuid);
  const requests = friends.filter((f) => f.status === 'pending' && f.direction === 'incoming').length;
  const perFriend = await Promise.all(
    friends
      .filter((f) => f.status === 'accepted')
      .map(async ({ user }) => {
        const marker = readMarker(uuid, user.uuid);
        try {
          const list = await window.launcher.socialMessages(uuid, user.uuid, marker ? String(marker) : null);
          return list.filter((m) => m.senderUuid !== uuid && Number(m.id) > marker).length;
        } catch {
          return 0;
        }
      }),
  );
  return perFriend.reduce((sum, n) => sum + n, requests);
}

/**
 * The social entry's badge count for the active account: now, every 20 s and whenever the social
 * page moves a read marker. A run's answer never replaces a count set by a run started after it,
 * and the answers of a run for a former account are dropped.
 */
export function useUnreadCount(uuid: string | null): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    setCount(0);
    if (!uuid) return undefined;
    let started = 0;
    let applied = 0;
    let stopped = false;
    const run = () => {
      const mark = ++started;
      countUnread(uuid).then(
        (n) => {
          if (stopped || mark < applied) return;
          applied = mark;
          setCount(n);
        },
        () => {},
      );
    };
    run();
    const timer = window.setInterval(run, UNREAD_INTERVAL_MS);
    const stopListening = onWindowEvent(WINDOW_EVENTS.socialRead, run);
    return () => {
      stopped = true;
      window.clearInterval(timer);
      stopListening();
    };
  }, [uuid]);
  return count;
}
