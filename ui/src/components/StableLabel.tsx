/**
 * A label whose box fits the longest of its texts, so switching between them (a busy text, a
 * confirmation) moves nothing around it.
 */
export function StableLabel({ text, longest }: { text: string; longest: readonly string[] }) {
  return (
    <span className="stable-label">
      {longest.map((option) => (
        <span key={option} className="stable-label-sizer" aria-hidden="true">
          {option}
        </span>
      ))}
      <span className="stable-label-text">{text}</span>
    </span>
  );
}
