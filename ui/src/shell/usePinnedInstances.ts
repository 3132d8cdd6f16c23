// The player's pinned personal instances and the status of the servers they name.
import { useEffect, useMemo, useRef, useState } from 'react';
import { keepIfSame } from '../hooks';
import { OFFLINE, type LiveStatusMap } from '../records';
import { useInstances } from '../stores';
import { pinnedInstancesOf, pinnedSignature } from './serverList';

export const DIRECT_STATUS_INTERVAL_MS = 15000;

export function usePinnedInstances() {
  const instances = useInstances();
  const pinned = useMemo(() => pinnedInstancesOf(instances), [instances]);
  const [directStatus, setDirectStatus] = useState<LiveStatusMap>({});
  const pinnedRef = useRef(pinned);
  pinnedRef.current = pinned;

  // At once, then every 15 s; a new signature or the unmount drops the answers of the runs before it.
  const signature = pinnedSignature(pinned);
  useEffect(() => {
    let superseded = false;
    const run = async () => {
      const withServer = pinnedRef.current.filter((instance) => instance.serverHost);
      const entries = await Promise.all(
        withServer.map((instance) =>
          window.launcher.getDirectServerStatus(instance.serverHost as string, instance.serverPort).then(
            ({ online, playersOnline, playersMax }) => [instance.id, { online, playersOnline, playersMax }] as const,
            () => [instance.id, OFFLINE] as const,
          ),
        ),
      );
      if (!superseded) setDirectStatus((shown) => keepIfSame(shown, Object.fromEntries(entries)));
    };
    void run();
    const timer = window.setInterval(() => void run(), DIRECT_STATUS_INTERVAL_MS);
    return () => {
      superseded = true;
      window.clearInterval(timer);
    };
  }, [signature]);

  return { pinned, directStatus };
}
