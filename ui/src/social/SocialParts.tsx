import { useEffect, useState } from 'react';
import { Dialog } from '../components/Dialog';
import type { MinecraftInstance } from '../records';
import { isSlim, type SkinLibraryEntry } from '../skins/library';
import { SkinViewer3D } from '../skins/SkinViewer3D';
import { cutText } from '../text';
import { headAvatarUrl, isMojangTexture, normalize_skin_url } from './social';

/** A skin texture as a data URL: Mojang's host through the skins core, the rest through the social core. */
export function skinData(address: string): Promise<string> {
  return isMojangTexture(address) ? window.launcher.pelluxSkinsUrlData(address) : window.launcher.socialSkinData(address);
}

/**
 * A player's face cut from the skin texture, or the head-avatar service's picture; the empty box
 * (the placeholder avatar) when that fails too, never the engine's broken-image mark.
 */
export function SocialAvatar({ name, skinUrl, size }: { name: string; skinUrl?: string | null; size: number }) {
  // What failed, by what was asked: a new name or address asks again, and an image that failed
  // before the page heard of a change of props keeps its mark.
  const [failed, setFailed] = useState<ReadonlySet<string>>(() => new Set());
  const fail = (what: string) => setFailed((known) => (known.has(what) ? known : new Set(known).add(what)));
  const texture = normalize_skin_url(skinUrl);
  const textureKey = `${name}\n${texture}`;
  const head = headAvatarUrl(name, size);
  const box = { width: size, height: size };
  if (texture && !failed.has(textureKey)) {
    const layer = (left: number) => ({
      width: size * 8,
      height: size * 8,
      left: -left * size,
      top: -size,
    });
    return (
      <span className="social-avatar social-avatar-texture" style={box}>
        <img src={texture} alt="" style={layer(1)} onError={() => fail(textureKey)} />
        <img src={texture} alt="" style={layer(5)} onError={() => fail(textureKey)} />
      </span>
    );
  }
  return (
    <span className="social-avatar" style={box}>
      {!failed.has(head) && <img src={head} alt="" width={size} height={size} onError={() => fail(head)} />}
    </span>
  );
}

/** The compact still viewer once the skin's data arrived; "Chargement…" until then or after a failure. */
export function SocialSkinPreview({ url, variant, load = skinData }: { url: string; variant: string; load?: (url: string) => Promise<string> }) {
  const [data, setData] = useState<{ url: string; data: string } | null>(null);
  useEffect(() => {
    let current = true;
    setData(null);
    load(url).then(
      (answer) => {
        if (current) setData({ url, data: answer });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [url, load]);
  return (
    <div className="social-skin-preview">
      {data && data.url === url ? (
        <SkinViewer3D skinUrl={data.data} variant={variant} compact interactive={false} />
      ) : (
        <span className="social-skin-loading">Chargement…</span>
      )}
    </div>
  );
}

export type ShareTab = 'skins' | 'instances';

export interface ChooserState {
  /** Which opening this is: a send ends by closing its own chooser, never one opened since. */
  id: number;
  loading: boolean;
  skins: SkinLibraryEntry[];
  instances: MinecraftInstance[];
}

/** Shown while a share goes out: one share at a time, and the player sees why a choice waits. */
export const SHARE_SENDING_TEXT = 'Un partage est en cours d’envoi : attends qu’il soit parti pour en envoyer un autre.';

export function ShareChooser(props: {
  friendName: string;
  state: ChooserState;
  /** A share is on its way: the choices wait for it. */
  sending: boolean;
  tab: ShareTab;
  onTab: (tab: ShareTab) => void;
  onClose: () => void;
  onSkin: (skin: SkinLibraryEntry) => void;
  onInstance: (instance: MinecraftInstance) => void;
}) {
  const { state, tab } = props;
  let list;
  if (state.loading) list = <p className="social-muted">Chargement…</p>;
  else if (tab === 'skins')
    list =
      state.skins.length === 0 ? (
        <p className="social-muted">Aucun skin Minecraft disponible sur ce compte.</p>
      ) : (
        state.skins.map((skin) => (
          <button
            key={skin.id || skin.url}
            type="button"
            className="social-share-choice social-skin-choice"
            disabled={props.sending}
            onClick={() => props.onSkin(skin)}
          >
            <span className="social-choice-skin-preview">
              <SkinViewer3D skinUrl={skin.url} variant={skin.variant} compact interactive={false} />
            </span>
            <span className="social-choice-text">
              <b>{skin.name || 'Skin Minecraft'}</b>
              <small>{isSlim(skin.variant) ? 'Alex · Slim' : 'Steve · Classique'}</small>
            </span>
            <span className="social-choice-send">Envoyer</span>
          </button>
        ))
      );
  else
    list =
      state.instances.length === 0 ? (
        <p className="social-muted">Aucune instance disponible.</p>
      ) : (
        state.instances.map((instance) => (
          <button
            key={instance.id}
            type="button"
            className="social-share-choice"
            disabled={props.sending}
            onClick={() => props.onInstance(instance)}
          >
            <span className="social-instance-choice-icon" aria-hidden="true">
              ◫
            </span>
            <span className="social-choice-text">
              <b>{instance.name}</b>
              <small>
                Minecraft {instance.minecraftVersion} · {instance.loader}
              </small>
              {instance.customDescription && <small>{cutText(instance.customDescription, 90)}</small>}
            </span>
            <span className="social-choice-send">Envoyer</span>
          </button>
        ))
      );
  return (
    <Dialog
      labelledBy="social-share-title"
      onDismiss={props.onClose}
      className="social-share-modal"
      backdropClassName="social-share-backdrop"
    >
      <div className="modal-head">
        <div>
          <h2 id="social-share-title">Partager avec {props.friendName}</h2>
          <p>Envoie directement un skin ou une instance.</p>
        </div>
        <button type="button" className="modal-close" aria-label="Fermer" onClick={props.onClose}>
          ×
        </button>
      </div>
      <div className="social-share-tabs" role="tablist">
        {(['skins', 'instances'] as const).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={tab === id ? 'active' : undefined}
            onClick={() => props.onTab(id)}
          >
            {id === 'skins' ? 'Skins' : 'Instances'}
          </button>
        ))}
      </div>
      {props.sending && (
        <p className="social-share-sending" role="status">
          {SHARE_SENDING_TEXT}
        </p>
      )}
      <div className="social-share-list">{list}</div>
    </Dialog>
  );
}
