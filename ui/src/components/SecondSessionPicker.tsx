import { useEffect, useState } from 'react';
import { useAliveRef, useSingleRun } from '../hooks';
import { errorText, type Account } from '../records';
import { useAccounts } from '../stores';
import { StableLabel } from './StableLabel';

interface SecondSessionPickerProps {
  /** Starts the game under the given account; a rejection is shown in an alert. */
  onLaunch: (accountId: string) => Promise<unknown>;
  disabled?: boolean;
}

const LAUNCH_LABEL = 'Lancer une deuxième session';
const BUSY_LABEL = 'Préparation…';

/** The stored account to preselect: the current choice, else the first one not active, else the first. */
export function defaultSecondAccount(accounts: readonly Account[], choice: string): string {
  if (choice) return choice;
  return (accounts.find((account) => !account.active) ?? accounts[0])?.id ?? '';
}

/** Starts one more game under another stored account, next to the one already running. */
export function SecondSessionPicker({ onLaunch, disabled = false }: SecondSessionPickerProps) {
  const alive = useAliveRef();
  const accounts = useAccounts();
  const [choice, setChoice] = useState('');
  const [busy, setBusy] = useState(false);
  const once = useSingleRun();

  useEffect(() => setChoice((current) => defaultSecondAccount(accounts, current)), [accounts]);

  if (accounts.length < 2) return null;

  // One more game per press: a double click would start two.
  const launch = () =>
    once('launch', async () => {
      setBusy(true);
      try {
        await onLaunch(choice);
      } catch (failure) {
        window.alert(errorText(failure));
      } finally {
        if (alive.current) setBusy(false);
      }
    });

  return (
    <div className="pellux-multi-account" title="Lancer une deuxième session sans fermer la première">
      <div className="pellux-multi-account-copy">
        <strong>Deuxième compte</strong>
        <small>Garde la première session ouverte</small>
      </div>
      <select
        aria-label="Compte de la session supplémentaire"
        value={choice}
        onChange={(event) => setChoice(event.target.value)}
      >
        {accounts.map((account) => (
          <option key={account.id} value={account.id}>
            {account.username}
            {account.active ? ' (actif)' : ''}
          </option>
        ))}
      </select>
      <button type="button" disabled={disabled || busy || !choice} onClick={() => void launch()}>
        <StableLabel text={busy ? BUSY_LABEL : LAUNCH_LABEL} longest={[LAUNCH_LABEL, BUSY_LABEL]} />
      </button>
    </div>
  );
}
