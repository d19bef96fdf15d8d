// The shell's own views and start hooks, registered before the root view mounts.
import AccountPage from '../account/AccountPage.svelte';
import DevicesPage from '../account/DevicesPage.svelte';
import PerformancePage from '../account/PerformancePage.svelte';
import PrivacyPage from '../account/PrivacyPage.svelte';
import VerifyDialog from '../account/VerifyDialog.svelte';
import { startVerificationListener } from '../account/verify.svelte';
import AuthView from '../auth/AuthView.svelte';
import ChatView from '../chat/ChatView.svelte';
import MentionsInbox from '../inbox/MentionsInbox.svelte';
import { inboxBadge, inboxState, toggleInbox } from '../inbox/inbox.svelte';
import ServerRail from '../rail/ServerRail.svelte';
import StatusLayer from '../status/StatusLayer.svelte';
import QuickSwitcher from '../switcher/QuickSwitcher.svelte';
import ShortcutsOverlay from '../switcher/ShortcutsOverlay.svelte';
import AppearancePage from '../settings/AppearancePage.svelte';
import SettingsView from '../settings/SettingsView.svelte';
import SystemPage from '../settings/SystemPage.svelte';
import { registerSettingsPage } from '../settings/pages';
import AboutPage from '../update/AboutPage.svelte';
import UpdateHost from '../update/UpdateHost.svelte';
import VoiceSettingsPage from '../voice/VoiceSettingsPage.svelte';
import { watchJoinSounds } from '../voice/join-sounds-live.svelte';
import { announceNewVersion, checkForUpdates, scheduleUpdateChecks, updateState } from '../update/update.svelte';
import { installNoticeHandler } from '../notify/notices';
import NotificationsPage from '../notify/NotificationsPage.svelte';
import { prefs } from '../prefs/store.svelte';
import { setNoticeHandler } from '../stores/shell-listeners';
import { startHooks } from './root.svelte';
import { provideServices } from './services';
import { registerDialogHost, registerView } from './views';

installNoticeHandler(setNoticeHandler, () => prefs.notify.soundMessage !== false);

registerView('signIn', AuthView);
registerView('rail', ServerRail);
registerView('statusLayer', StatusLayer);
registerView('switcher', QuickSwitcher);
registerView('shortcuts', ShortcutsOverlay);
registerView('updatePanel', UpdateHost);
registerView('settings', SettingsView);
registerView('chat', ChatView);
registerDialogHost(VerifyDialog);
registerView('inbox', MentionsInbox);
provideServices({ toggleInbox: () => toggleInbox(), inboxOpen: () => inboxState.open, inboxBadge: (snap) => inboxBadge(snap) });

registerSettingsPage({ id: 'account', icon: 'user', title: ['Учётная запись', 'My account'], component: AccountPage });
registerSettingsPage({ id: 'devices', icon: 'devices', title: ['Устройства и сеансы', 'Devices & sessions'], component: DevicesPage });
registerSettingsPage({ id: 'privacy', icon: 'privacy', title: ['Конфиденциальность', 'Privacy'], component: PrivacyPage });
registerSettingsPage({ id: 'notifications', icon: 'bell', title: ['Уведомления', 'Notifications'], component: NotificationsPage });
registerSettingsPage({ id: 'voice', icon: 'mic', title: ['Голос и видео', 'Voice & video'], component: VoiceSettingsPage });
registerSettingsPage({ id: 'appearance', icon: 'appearance', title: ['Внешний вид', 'Appearance'], component: AppearancePage });
registerSettingsPage({ id: 'performance', icon: 'gauge', title: ['Производительность', 'Performance'], component: PerformancePage });
registerSettingsPage({ id: 'system', icon: 'power', title: ['Система', 'System'], component: SystemPage });
registerSettingsPage({
  id: 'about',
  icon: 'about',
  title: ['О программе', 'About'],
  badge: () => (updateState.available ? '1' : null),
  component: AboutPage,
});

startHooks.push(watchJoinSounds);
startHooks.push(() => {
  startVerificationListener();
  void checkForUpdates();
  void announceNewVersion();
  return scheduleUpdateChecks();
});
