// The player's pinned personal instances and the status of the servers they name.
import { useCallback, useEffect, useRef, useState } from 'react';
import { keepIfSame, useAliveRef } from '../hooks';
import { OFFLINE, statusCounts, type LiveStatusMap, type MinecraftInstance } from '../records';
import { pinnedInstancesOf, pinnedSignature } from './serverList';

export const DIRECT_STATUS_INTERVAL_MS = 15000;

export function usePinnedInstances() {
  const alive = useAliveRef();
  const [pinned, setPinned] = useState<MinecraftInstance[]>([]);
  const [directStatus, setDirectStatus] = useState<LiveStatusMap>({});
  const pinnedRef = useRef(pinned);

  const reloadPinned = useCallback(async () => {
    try {
      const list = pinnedInstancesOf(await window.launcher.listInstances());
      if (!alive.current) return;
      pinnedRef.current = list;
      setPinned((shown) => keepIfSame(shown, list));
    } catch {
      // The pinned list stays as it was.
    }
  }, [alive]);

  // At once, then every 15 s; a new signature or the unmount drops the answers of the runs before it.
  const signature = pinnedSignature(pinned);
  useEffect(() => {
    let superseded = false;
    const run = async () => {
      const withServer = pinnedRef.current.filter((instance) => instance.serverHost);
      const entries = await Promise.all(
        withServer.map((instance) =>
          window.launcher.getDirectServerStatus(instance.serverHost as string, instance.serverPort).then(
            (status) => [instance.id, statusCounts(status)] as const,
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

  return { pinned, directStatus, reloadPinned };
}
