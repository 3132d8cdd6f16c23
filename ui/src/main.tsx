import './marks.css';
import './styles.css';
import { installLauncher } from './bridge/launcher';
import { chooseRootView } from './root';

installLauncher();
chooseRootView();
