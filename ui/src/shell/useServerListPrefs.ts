// Hidden servers and the player's order of the server list, each stored whole after every change.
import { useCallback, useRef, useState } from 'react';
import { readKeyList, STORAGE_KEYS, writeKeyList } from '../storage';
import { reorderStep } from './serverList';

export function useServerListPrefs() {
  const [hidden, setHidden] = useState<string[]>(() => readKeyList(STORAGE_KEYS.hiddenServers));
  const [order, setOrder] = useState<string[]>(() => readKeyList(STORAGE_KEYS.serverOrder));
  const hiddenRef = useRef(hidden);
  const orderRef = useRef(order);

  const storeHidden = (next: string[]) => {
    hiddenRef.current = next;
    setHidden(next);
    writeKeyList(STORAGE_KEYS.hiddenServers, next);
  };

  const hide = useCallback((key: string) => {
    if (!hiddenRef.current.includes(key)) storeHidden([...hiddenRef.current, key]);
  }, []);

  const unhide = useCallback((key: string) => {
    storeHidden(hiddenRef.current.filter((k) => k !== key));
  }, []);

  /** One drag step; `known` lists every key of the list, hidden ones included. */
  const reorder = useCallback((known: readonly string[], dragged: string, hovered: string) => {
    const next = reorderStep(orderRef.current, known, dragged, hovered);
    if (!next) return;
    orderRef.current = next;
    setOrder(next);
    writeKeyList(STORAGE_KEYS.serverOrder, next);
  }, []);

  return { hidden, order, hide, unhide, reorder };
}
