// Imported first by the entry, so that a main window asks for its saved session before the rest of the
// page's modules run. A pop-out window has no session of its own to restore.
import { askRestore } from './early-restore';

if (!new URLSearchParams(location.search).get('popout')) askRestore();
