// The call's own views in the root view's slots: the join in progress, then the stage and its chat.
// They are fetched with the first call.
import { lazyView } from '../app/lazy';
import { registerView } from '../app/views';

registerView('joining', lazyView(() => import('./VoiceJoiningView.svelte')));
registerView('stage', lazyView(() => import('./VoiceStage.svelte')));
registerView('voiceChat', lazyView(() => import('./VoiceChatPanel.svelte')));
