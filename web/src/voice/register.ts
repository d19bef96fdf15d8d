// The call's own view in the root view's slot.
import { registerView } from '../app/views';
import VoiceStage from './VoiceStage.svelte';

registerView('stage', VoiceStage);
