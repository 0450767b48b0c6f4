-- A configuration's or theme's settings read by link are those of its owner alone: rows another user planted
-- under the same id stay theirs.
DROP POLICY read_by_link ON horoscope_configuration_settings;
CREATE POLICY read_by_link ON horoscope_configuration_settings FOR SELECT USING (
  configuration_id = meridova_shared_id()
  AND user_id = (SELECT c.user_id FROM horoscope_configurations c WHERE c.id = meridova_shared_id()));
DROP POLICY read_by_link ON horoscope_theme_settings;
CREATE POLICY read_by_link ON horoscope_theme_settings FOR SELECT USING (
  theme_id = meridova_shared_id()
  AND user_id = (SELECT t.user_id FROM horoscope_themes t WHERE t.id = meridova_shared_id()));
