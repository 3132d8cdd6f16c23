import { Component, type ErrorInfo, type ReactNode } from 'react';

export const MESSAGE_FAULT_TEXT = 'Impossible d’afficher ce message.';
export const PAGE_FAULT_TEXT = 'Impossible d’afficher cette page.';

/**
 * Draws its children, or one line in their place once drawing them threw: a value the page did not
 * expect then costs its own part of the window, never the whole of it (React unmounts the root on
 * an uncaught fault). A new `key` tries again.
 */
export class DrawFault extends Component<{ text: string; children?: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[PELLUX] drawing failed', error, info.componentStack);
  }

  render() {
    return this.state.failed ? <p className="draw-fault">{this.props.text}</p> : this.props.children;
  }
}
