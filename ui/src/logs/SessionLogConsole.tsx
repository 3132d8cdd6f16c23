/** An empty value, as in `?pelluxLogs=`, reads as process 0. */
function sessionPid(): number {
  return Number(new URLSearchParams(window.location.search).get('pelluxLogs') ?? '');
}

export function SessionLogConsole() {
  const pid = sessionPid();
  return (
    <div className="session-log-console">
      <header>
        <div className="session-log-kicker">PELLUX / SESSION</div>
        <div className="session-log-title">
          Console Minecraft <span>#{pid}</span>
        </div>
      </header>
    </div>
  );
}
