// The call's own views in the root view's slots: the join in progress, then the stage and its chat.
import { registerView } from '../app/views';
import VoiceChatPanel from './VoiceChatPanel.svelte';
import VoiceJoiningView from './VoiceJoiningView.svelte';
import VoiceStage from './VoiceStage.svelte';

registerView('joining', VoiceJoiningView);
registerView('stage', VoiceStage);
registerView('voiceChat', VoiceChatPanel);
