import { useCallback, useEffect, useRef, useState } from 'react';
import { Dialog } from '../components/Dialog';
import { SkinHead } from '../components/SkinHead';
import { StableLabel } from '../components/StableLabel';
import { useAliveRef, useBusyRunner } from '../hooks';
import { errorText, type Account } from '../records';
import { accountsStore, useAccounts } from '../stores';
import './accounts.css';

/** The stored time of the last check as a short date and time of the system's locale; unreadable, as stored. */
export function lastCheckText(stored: string): string {
  const date = new Date(stored);
  if (!stored || Number.isNaN(date.getTime())) return stored;
  return date.toLocaleString(undefined, { dateStyle: 'short', timeStyle: 'short' });
}

export function AccountsPage() {
  const alive = useAliveRef();
  const accounts = useAccounts();
  const [busy, setBusy] = useState(false);
  const [toRemove, setToRemove] = useState<Account | null>(null);
  const [removing, setRemoving] = useState(false);
  const [error, setError] = useState('');
  const keepButton = useRef<HTMLButtonElement>(null);

  // Commands that change the list answer the new one; the others read it again.
  const takeList = (list: Account[]) => accountsStore.replace(list);
  const readList = useCallback(async () => void (await accountsStore.refresh()), []);

  useEffect(() => {
    readList().catch((failure: unknown) => {
      if (alive.current) setError(errorText(failure));
    });
    // Read once per visit.
  }, []);

  /** One sign-in, change of active account or refresh at a time; its failure goes to the error line. */
  const runBusy = useBusyRunner(alive, setBusy, setError);
  const runRemoval = useBusyRunner(alive, setRemoving, setError);

  const addAccount = () =>
    runBusy(async () => {
      await window.launcher.loginMicrosoft();
      await readList();
    });

  const useAccount = (account: Account) =>
    runBusy(async () => takeList(await window.launcher.setActiveAccount(account.id)));

  const refresh = (account: Account) =>
    runBusy(async () => {
      await window.launcher.refreshAccount(account.id);
      await readList();
    });

  const confirmRemove = async () => {
    if (!toRemove) return;
    await runRemoval(async () => {
      await takeList(await window.launcher.removeAccount(toRemove.id));
      if (alive.current) setToRemove(null);
    });
  };

  const addLabel = '+ Ajouter un compte Microsoft';
  return (
    <section className="page accounts-page" aria-labelledby="page-title">
      <div className="page-heading-row">
        <div>
          <div className="eyebrow">COMPTES</div>
          <h1 id="page-title">Comptes Microsoft</h1>
          <p className="page-line">Le compte actif est utilisé automatiquement au lancement de Minecraft.</p>
        </div>
        <button type="button" className="primary" disabled={busy} onClick={() => void addAccount()}>
          <StableLabel text={busy ? 'Connexion…' : addLabel} longest={[addLabel, 'Connexion…']} />
        </button>
      </div>

      {error && (
        <p className="launch-error" role="alert">
          {error}
        </p>
      )}

      {toRemove && (
        <Dialog
          labelledBy="account-delete-title"
          className="account-delete-modal"
          backdropClassName="pellux-modal-backdrop"
          dismissible={!removing}
          initialFocus={keepButton}
          onDismiss={() => setToRemove(null)}
        >
          <SkinHead
            className="account-delete-avatar"
            skinUrl={toRemove.skinUrl}
            name={toRemove.username}
            size={52}
          />
          <div className="eyebrow">RETIRER LE COMPTE</div>
          <h2 id="account-delete-title">Retirer {toRemove.username} ?</h2>
          <p className="modal-text">
            Ce compte Microsoft sera retiré de Pellux Launcher. Cela ne supprime pas ton compte Microsoft ni tes données
            Minecraft.
          </p>
          <p className="account-delete-note">Tu pourras le reconnecter plus tard avec Microsoft.</p>
          <div className="account-delete-actions">
            <button ref={keepButton} type="button" disabled={removing} onClick={() => setToRemove(null)}>
              Non, garder
            </button>
            <button type="button" className="danger" disabled={removing} onClick={() => void confirmRemove()}>
              <StableLabel text={removing ? 'Suppression…' : 'Oui, retirer'} longest={['Oui, retirer', 'Suppression…']} />
            </button>
          </div>
        </Dialog>
      )}

      <div className="account-grid">
        {accounts.length === 0 && (
          <div className="card empty-card">
            <div className="empty-icon" aria-hidden="true">
              ◎
            </div>
            <h2>Aucun compte connecté</h2>
            <p>
              Ajoute ton compte Microsoft. Le launcher récupérera ensuite ton profil Minecraft Java, ton UUID et ton skin.
            </p>
          </div>
        )}
        {accounts.map((account) => (
          <article key={account.id} className={account.active ? 'card account-card account-active' : 'card account-card'}>
            <div className="avatar-wrap">
              <SkinHead skinUrl={account.skinUrl} name={account.username} size={58} />
            </div>
            <div className="account-main">
              <div className="account-title">
                <h2>{account.username}</h2>
                {account.active && <span className="account-badge">ACTIF</span>}
              </div>
              <code>{account.uuid}</code>
              <p className="account-checked">Dernière vérification : {lastCheckText(account.lastRefreshAt)}</p>
            </div>
            <div className="account-actions">
              {!account.active && (
                <button type="button" disabled={busy} onClick={() => void useAccount(account)}>
                  Utiliser
                </button>
              )}
              <button type="button" disabled={busy} onClick={() => void refresh(account)}>
                Actualiser
              </button>
              <button type="button" className="danger" onClick={() => setToRemove(account)}>
                Supprimer
              </button>
            </div>
          </article>
        ))}
      </div>
    </section>
  );
}
