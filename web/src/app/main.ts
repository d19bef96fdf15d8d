// Page entry: mounts the pop-out view for a stream window, else the root view.
// The saved session's restore is asked before anything else runs.
import './ask-restore-first';
import { mount } from 'svelte';
import '../theme/tokens.css';
import '../kit/kit.css';
import '../assets/art.css';
import './app.css';
import './shell-views';
import '../servers/register';
import '../people/register';
import '../attach/register';
import '../stream/register.svelte';
import '../voice/register';
import PopoutView from './PopoutView.svelte';
import RootView from './RootView.svelte';
import { listenForSounds } from '../voice/soundboard-live';

// A file dropped outside a drop zone must never make the web view navigate to it.
const guardDrop = (e: DragEvent) => {
  if (e.dataTransfer?.types?.includes('Files')) e.preventDefault();
};
addEventListener('dragover', guardDrop);
addEventListener('drop', guardDrop);

const query = new URLSearchParams(location.search);
const popout = query.get('popout');
const target = document.getElementById('app')!;

if (!popout) listenForSounds();

export default popout
  ? mount(PopoutView, { target, props: { sid: popout, title: query.get('title') ?? '' } })
  : mount(RootView, { target });
