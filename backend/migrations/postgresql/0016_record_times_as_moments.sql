-- Record times (created_at, updated_at) are kept as moments in one form, "2026-03-01T11:30:00.000Z", as public
-- event times are, so that filters and orders on them compare instants whatever form their writer gave them (a
-- local time without an offset, which is universal time as the hosted backend reads it, or an offset). Times
-- stored before take that form, and the change log takes their rows again; texts that are no moment stay.
CREATE FUNCTION meridova_stored_moment(stored text) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
  iso text;
  moment timestamptz;
BEGIN
  IF stored !~ '^\d{4}-\d\d-\d\d([T ]\d\d:\d\d(:\d\d([.,]\d+)?)?([Zz]|[+-]\d\d(:?\d\d)?)?)?$' THEN
    RETURN stored;
  END IF;
  iso := replace(stored, ',', '.');
  IF length(iso) > 10 AND iso ~ '([Zz]|[+-]\d\d(:?\d\d)?)$' THEN
    moment := iso::timestamptz;
  ELSE
    moment := iso::timestamp AT TIME ZONE 'UTC';
  END IF;
  RETURN to_char(date_trunc('milliseconds', moment + interval '500 microseconds') AT TIME ZONE 'UTC',
                 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
EXCEPTION WHEN others THEN
  RETURN stored;  -- no moment (a day that does not exist, year 0)
END $$;

DO $$
DECLARE
  t text;
  c text;
BEGIN
  FOR t, c IN
    SELECT table_name, column_name FROM information_schema.columns
    WHERE table_schema = current_schema() AND column_name IN ('created_at', 'updated_at')
      AND table_name IN ('horoscopes', 'events', 'public_events', 'horoscope_configurations',
                         'horoscope_configuration_settings', 'horoscope_themes', 'horoscope_theme_settings',
                         'user_settings', 'horoscope_filters', 'horoscope_filter_groups', 'event_filters',
                         'event_filter_groups', 'chats', 'messages', 'app_urls', 'user_roles', 'remote_messages',
                         'app_versions', 'chart_shares', 'app_requirements')
  LOOP
    EXECUTE format('UPDATE %I SET %I = meridova_stored_moment(%I) WHERE %I !~ %L AND meridova_stored_moment(%I) <> %I',
                   t, c, c, c, '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$', c, c);
  END LOOP;
END $$;

DROP FUNCTION meridova_stored_moment(text);
