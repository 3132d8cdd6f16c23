// Pieces shared by the local library's folders and the cloud page's folders.
import type { ChangeEvent, MouseEvent } from 'react';
import { FileButton } from '../components/FileButton';

/** A folder's filter button: its cover (or "📁"), its name in bold and its count. */
export function FolderFilterButton({
  className,
  active,
  cover,
  name,
  count,
  onSelect,
}: {
  className: string;
  active: boolean;
  cover?: string | null;
  name: string;
  count: string | number;
  onSelect: () => void;
}) {
  return (
    <button type="button" className={className} aria-pressed={active} onClick={onSelect}>
      {cover ? <img className="folder-cover" src={cover} alt="" /> : <span aria-hidden="true">📁</span>}
      <b className="one-line" title={name}>
        {name}
      </b>
      <span className="folder-count">{count}</span>
    </button>
  );
}

/** "▣" (a cover picker), "✎" and "×" of a folder. */
export function FolderTools({
  name,
  accept,
  toolClass,
  onCover,
  onRename,
  onDelete,
}: {
  name: string;
  accept: string;
  toolClass?: string;
  onCover: (event: ChangeEvent<HTMLInputElement>) => void;
  onRename: () => void;
  onDelete: () => void;
}) {
  return (
    <>
      <FileButton
        className={toolClass ?? 'button'}
        title="Changer la couverture"
        accept={accept}
        label={`Couverture de ${name}`}
        onChange={onCover}
      >
        <span aria-hidden="true">▣</span>
      </FileButton>
      <button type="button" className={toolClass} aria-label={`Renommer ${name}`} onClick={onRename}>
        ✎
      </button>
      <button
        type="button"
        className={toolClass ? `${toolClass} danger` : 'danger'}
        aria-label={`Supprimer ${name}`}
        onClick={onDelete}
      >
        ×
      </button>
    </>
  );
}

/** The folder select of a card: "Non classé" (empty) and every folder by name. */
export function FolderSelect({
  className,
  label,
  value,
  folders,
  onChange,
}: {
  className: string;
  label: string;
  value: string;
  folders: ReadonlyArray<{ id: string; name: string }>;
  onChange: (folderId: string) => void;
}) {
  return (
    <select
      className={className}
      aria-label={label}
      value={value}
      // A click on the select is no click on its card.
      onClick={(event: MouseEvent) => event.stopPropagation()}
      onChange={(event) => onChange(event.target.value)}
    >
      <option value="">Non classé</option>
      {folders.map((folder) => (
        <option key={folder.id} value={folder.id}>
          {folder.name}
        </option>
      ))}
    </select>
  );
}
