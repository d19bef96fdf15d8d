// The picker's source lists, kept across openings of the picker.
import { backend } from '../bridge/backend';
import { createSourceLists } from './sources';

export const shareSources = createSourceLists({
  screenSources: (window, thumbs) => backend.screenSources(window, thumbs),
  screenThumb: (window, id) => backend.screenThumb(window, id),
});
