// The shell's own views and start hooks, registered before the root view mounts.
import VerifyHost from '../account/VerifyHost.svelte';
import { startVerificationListener } from '../account/verify.svelte';
import ChatView from '../chat/ChatView.svelte';
import { inboxBadge, inboxState, toggleInbox } from '../inbox/inbox.svelte';
import ServerRail from '../rail/ServerRail.svelte';
import StatusLayer from '../status/StatusLayer.svelte';
import { registerSettingsPage } from '../settings/pages';
import UpdateHost from '../update/UpdateHost.svelte';
import { watchJoinSounds } from '../voice/join-sounds-live.svelte';
import { announceNewVersion, checkForUpdates, scheduleUpdateChecks, updateState } from '../update/update.svelte';
import { installNoticeHandler } from '../notify/notices';
import { prefs } from '../prefs/store.svelte';
import { setNoticeHandler } from '../stores/shell-listeners';
import { startHooks } from './root.svelte';
import { lazyView } from './lazy';
import { provideServices } from './services';
import { registerDialogHost, registerView } from './views';

installNoticeHandler(setNoticeHandler, () => prefs.notify.soundMessage !== false);

registerView('signIn', lazyView(() => import('../auth/AuthView.svelte')));
registerView('rail', ServerRail);
registerView('statusLayer', StatusLayer);
registerView('switcher', lazyView(() => import('../switcher/QuickSwitcher.svelte')));
registerView('shortcuts', lazyView(() => import('../switcher/ShortcutsOverlay.svelte')));
registerView('updatePanel', UpdateHost);
registerView('settings', lazyView(() => import('../settings/SettingsView.svelte')));
registerView('chat', ChatView);
registerDialogHost(VerifyHost);
registerView('inbox', lazyView(() => import('../inbox/MentionsInbox.svelte')));
provideServices({ toggleInbox: () => toggleInbox(), inboxOpen: () => inboxState.open, inboxBadge: (snap) => inboxBadge(snap) });

registerSettingsPage({ id: 'account', icon: 'user', title: ['Учётная запись', 'My account'], component: lazyView(() => import('../account/AccountPage.svelte')) });
registerSettingsPage({ id: 'devices', icon: 'devices', title: ['Устройства и сеансы', 'Devices & sessions'], component: lazyView(() => import('../account/DevicesPage.svelte')) });
registerSettingsPage({ id: 'privacy', icon: 'privacy', title: ['Конфиденциальность', 'Privacy'], component: lazyView(() => import('../account/PrivacyPage.svelte')) });
registerSettingsPage({ id: 'notifications', icon: 'bell', title: ['Уведомления', 'Notifications'], component: lazyView(() => import('../notify/NotificationsPage.svelte')) });
registerSettingsPage({ id: 'voice', icon: 'mic', title: ['Голос и видео', 'Voice & video'], component: lazyView(() => import('../voice/VoiceSettingsPage.svelte')) });
registerSettingsPage({ id: 'appearance', icon: 'appearance', title: ['Внешний вид', 'Appearance'], component: lazyView(() => import('../settings/AppearancePage.svelte')) });
registerSettingsPage({ id: 'performance', icon: 'gauge', title: ['Производительность', 'Performance'], component: lazyView(() => import('../account/PerformancePage.svelte')) });
registerSettingsPage({ id: 'system', icon: 'power', title: ['Система', 'System'], component: lazyView(() => import('../settings/SystemPage.svelte')) });
registerSettingsPage({
  id: 'about',
  icon: 'about',
  title: ['О программе', 'About'],
  badge: () => (updateState.available ? '1' : null),
  component: lazyView(() => import('../update/AboutPage.svelte')),
});

startHooks.push(watchJoinSounds);
startHooks.push(() => {
  startVerificationListener();
  void checkForUpdates();
  void announceNewVersion();
  return scheduleUpdateChecks();
});
